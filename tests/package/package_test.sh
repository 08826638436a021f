#!/usr/bin/env bash
# The Debian package, for real: builds the .deb from an already built folder (its program,
# stripped), checks it with lintian, installs it with apt-get, checks the installed files and
# the program's capabilities, runs the whole wizard from /usr/bin/quvo-setup as a throwaway
# user without any capability of its own in a lab (the repair, the DHCP probe and the pings
# need the package's capabilities), then purges the package and checks that nothing is left.
#   tests/package/package_test.sh BUILD_DIR
# Needs root; exits 77 (skipped) without it. Whatever happens, the package is purged and the
# user removed again.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: package_test.sh BUILD_DIR}" && pwd)
pkg=quvo-setup
program=/usr/lib/quvo-setup/quvo-setup
SKIP=77

skip() { echo "SKIP: $*"; exit $SKIP; }
# Files named after the program anywhere it could leave some (labs' /etc/netns come and go).
quvo_files() {
  find /usr /etc /var/lib/dpkg/info -xdev -path /etc/netns -prune -o -name '*quvo*' -print \
    2>/dev/null | LC_ALL=C sort
}
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in dpkg-deb dpkg-shlibdeps apt-get setpriv getcap useradd lintian; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
# A real installation of the wizard on this machine is not ours to replace and purge.
if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q ' installed$'; then
  skip "$pkg is installed on this machine; remove it to run this test"
fi

work=$(mktemp -d /tmp/quvo-pkgtest.XXXXXX)
chmod 0755 "$work" # the user's runtime folders lie in here
user=quvopkg$$
installed=
made_user=
cleanup() {
  local rc=$?
  if [ -n "$installed" ] && dpkg-query -W "$pkg" >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$pkg" >/dev/null 2>&1 ||
      dpkg --purge "$pkg" >/dev/null 2>&1
  fi
  [ -z "$made_user" ] || userdel "$user" >/dev/null 2>&1
  if [ "$rc" -eq 0 ] || [ "$rc" -eq $SKIP ]; then
    rm -rf "$work"
  else
    echo "The package, the run's logs and screenshot are kept in $work" >&2
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

echo "== Build the package from $build"
deb=$("$source_dir/packaging/build-deb.sh" "$build" "$work") || fail "the package did not build"
echo "$deb"

echo "== lintian"
# Errors fail the test; warnings and the informational tags are only reported. lintian reads
# the package as nobody: it need not, and should not, run as root.
chmod 0644 "$deb"
setpriv --reuid=nobody --regid=nogroup --clear-groups --inh-caps=-all env HOME=/tmp \
  lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"

# Every path of the package, and which of them this machine already had (directories such
# as /usr/share/man/man1): after the purge exactly those may remain.
mapfile -t paths < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' |
  grep -v '^/\?$' | LC_ALL=C sort -u)
existing=()
for p in "${paths[@]}"; do [ -e "$p" ] || [ -L "$p" ] && existing+=("$p"); done
leftovers_before=$(quvo_files)

echo "== Install with apt-get"
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" ||
  fail "apt-get could not install $deb"
dpkg-query -W -f='${Status}' "$pkg" | grep -q ' installed$' || fail "$pkg is not installed"

echo "== The installed files"
status=0
check() { [ "$2" = "$3" ] || { echo "  $1: $2, expected $3" >&2; status=1; }; }
mapfile -t listed < <(dpkg -L "$pkg" | grep -v '^/\.$' | LC_ALL=C sort -u)
check "dpkg -L" "$(printf '%s\n' "${listed[@]}")" "$(printf '%s\n' "${paths[@]}")"
for p in "${listed[@]}"; do
  if [ -L "$p" ]; then
    check "$p" "$(stat -c '%U:%G' "$p") -> $(readlink -f "$p")" "root:root -> $program"
  elif [ -d "$p" ] || [ "$p" = "$program" ]; then
    check "$p" "$(stat -c '%U:%G %a' "$p")" "root:root 755"
  else
    check "$p" "$(stat -c '%U:%G %a' "$p")" "root:root 644"
  fi
done
for lang in EN FR GE IT SP; do
  [ -f "/usr/lib/quvo-setup/Res$lang.rcc" ] || { echo "  no language pack $lang" >&2; status=1; }
done
for f in /usr/bin/quvo-setup /usr/share/applications/quvo-setup.desktop \
         /usr/share/icons/hicolor/scalable/apps/quvo-setup.svg \
         /usr/share/man/man1/quvo-setup.1.gz /usr/share/doc/quvo-setup/copyright; do
  [ -e "$f" ] || { echo "  $f is missing" >&2; status=1; }
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate /usr/share/applications/quvo-setup.desktop || status=1
fi
[ "$status" -eq 0 ] || fail "the installed files are not as packaged"

echo "== The program's capabilities"
caps=$(getcap "$program" | sed 's/^[^ ]* //')
want=cap_net_bind_service,cap_net_admin,cap_net_raw=ep
[ "$caps" = "$want" ] || fail "getcap $program says '$caps', expected '$want'"
echo "$program $caps"

echo "== The whole wizard as a user without capabilities of its own"
useradd --system --user-group --no-create-home --home-dir /nonexistent \
  --shell /usr/sbin/nologin "$user" || fail "could not add the user $user"
made_user=yes
own=$(setpriv --reuid="$user" --regid="$user" --clear-groups --inh-caps=-all \
  grep -E '^Cap(Inh|Prm|Eff|Amb):' /proc/self/status | awk '{print $2}' | sort -u)
[ "$own" = 0000000000000000 ] || fail "the user $user has capabilities of its own: $own"
/usr/bin/python3 "$source_dir/tests/program/run_scenario.py" k_installed \
  --table "$here/package_scenarios.py" --user "$user" --program /usr/bin/quvo-setup \
  --routersim "$build/quvo-routersim" --workdir "$work/runs"
rc=$?
[ "$rc" -eq 0 ] || [ "$rc" -eq $SKIP ] || fail "the wizard's run as $user failed"
[ "$rc" -eq 0 ] || echo "(the wizard's run was skipped)"

echo "== Purge"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q "$pkg" || fail "apt-get purge failed"
installed=
dpkg-query -W "$pkg" >/dev/null 2>&1 && fail "dpkg still knows $pkg after the purge"
left=()
for p in "${paths[@]}"; do
  { [ -e "$p" ] || [ -L "$p" ]; } || continue
  [[ " ${existing[*]} " == *" $p "* ]] || left+=("$p")
done
((${#left[@]} == 0)) || fail "left after the purge: ${left[*]}"
leftovers_after=$(quvo_files)
[ "$leftovers_before" = "$leftovers_after" ] ||
  fail "files named after the program changed: $(diff <(echo "$leftovers_before") \
       <(echo "$leftovers_after") | sed -n 's/^[<>] //p' | tr '\n' ' ')"
exit "$rc"
