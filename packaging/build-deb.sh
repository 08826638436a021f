#!/usr/bin/env bash
# Builds the Debian package of Quvo Setup from an already built CMake folder.
#   packaging/build-deb.sh BUILD_DIR OUT_DIR
# Installs the build's files into a staging tree (cmake --install, prefix /usr), strips the
# program, writes the control file (dependencies from dpkg-shlibdeps), the maintainer script
# and md5sums, and packs it with dpkg-deb, every file owned by root. Prints the .deb's path.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: build-deb.sh BUILD_DIR OUT_DIR}" && pwd)
mkdir -p "${2:?usage: build-deb.sh BUILD_DIR OUT_DIR}"
out=$(cd "$2" && pwd)

version=$(dpkg-parsechangelog -l "$here/changelog" -S Version)
cmake_version=$(sed -n 's/^project(QuvoSetup VERSION \([0-9.]*\).*/\1/p' "$here/../CMakeLists.txt")
if [ "${version%%-*}" != "$cmake_version" ]; then
  echo "build-deb: packaging/changelog says $version, CMakeLists.txt says $cmake_version" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)

work=$(mktemp -d /tmp/quvo-deb.XXXXXX)
trap 'rm -rf "$work"' EXIT
root=$work/root
umask 022
# Packs nothing stale or missing: the build must be complete (it runs no build itself, so it
# never races a build running in the same folder).
for f in quvo-setup ResEN.rcc ResFR.rcc ResGE.rcc ResIT.rcc ResSP.rcc \
         packaging/quvo-setup.1.gz packaging/changelog.gz; do
  if [ ! -e "$build/$f" ]; then
    echo "build-deb: $build/$f is missing; build the folder first" >&2
    exit 1
  fi
done
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null

program=$root/usr/lib/quvo-setup/quvo-setup
# Debian's way: no debugging symbols or notes in the shipped program.
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$program"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$program"

# dpkg-shlibdeps wants to run in a source tree: give it a minimal one.
mkdir -p "$work/src/debian"
printf 'Source: quvo-setup\n\nPackage: quvo-setup\nArchitecture: any\n' \
  >"$work/src/debian/control"
shlibs=$(cd "$work/src" && dpkg-shlibdeps -O -e"$program" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$shlibs" ] || { echo "build-deb: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

mkdir -p "$root/DEBIAN"
size=$(du -k -s --apparent-size "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" \
    -e "s/@DEPENDS@/$shlibs, libcap2-bin/" "$here/control.in" >"$root/DEBIAN/control"
install -m 0755 "$here/postinst" "$root/DEBIAN/postinst"
(cd "$root" && find usr -type f -printf '%P\n' | LC_ALL=C sort |
  sed 's|^|usr/|' | xargs md5sum >DEBIAN/md5sums)
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

deb=$out/quvo-setup_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
