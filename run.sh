#!/usr/bin/env bash
# Quvo Setup: one entry for users and CI.
#   ./run.sh demo [-FR|-GE|-IT|-SP]   install what is needed, build, run the wizard
#   ./run.sh test                     install what is needed, build, run every test
#   ./run.sh build                    install and build only
#   ./run.sh package                  install what is needed, build the Debian package (dist/)
set -euo pipefail
cd "$(dirname "$0")"
here=$(pwd)

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  googletest libgtest-dev libgmock-dev
  fonts-liberation2 fontconfig
  xvfb xauth x11-utils xdotool imagemagick
  at-spi2-core python3-pyatspi python3-xlib
  iproute2 dnsmasq-base tinyproxy-bin isc-dhcp-client procps util-linux
  libnl-3-dev libnl-route-3-dev dbus dbus-daemon libglib2.0-bin gsettings-desktop-schemas busybox
  network-manager systemd libcap2-bin
  libqrencode-dev zbar-tools
  libxcb1-dev
  dpkg-dev lintian desktop-file-utils
  clang clang-14 libclang-rt-14-dev
)

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
      echo "Some packages are missing; run as root (or install them): ${missing[*]}" >&2
      exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # network-manager and systemd are here only for lab tests, which start their own copies
    # inside lab namespaces: the install must not start (or, for one newly installed, enable)
    # a network service on this machine. policy-rc.d forbids starts during the install.
    local policy=/usr/sbin/policy-rc.d ours= status=0
    if [ ! -e "$policy" ]; then
      printf '#!/bin/sh\nexit 101\n' >"$policy"
      chmod 755 "$policy"
      ours=yes
    fi
    apt-get install -y -q --no-install-recommends "${missing[@]}" || status=$?
    [ -z "$ours" ] || rm -f "$policy"
    [ "$status" -eq 0 ] || exit "$status"
    if [[ " ${missing[*]} " == *" network-manager "* ]] && [ -d /run/systemd/system ]; then
      systemctl disable NetworkManager.service NetworkManager-wait-online.service \
        NetworkManager-dispatcher.service >/dev/null 2>&1 || true
    fi
  fi
}

# build DIR [cmake options...]
build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

# step TEXT: a heading with the time since the start, so a log shows where the time goes.
step() {
  printf '== %s == (at %d:%02d)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60))
}

configure_tsan() {
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUVO_TSAN=ON \
    -DQUVO_WERROR=ON -DQUVO_BUILD_BENCH=OFF >/dev/null
}
build_tsan() { configure_tsan && cmake --build build-tsan -j"$(nproc)" --target quvo-http-tests quvo-http-lab-tests; }
build_asan() { build build-asan -DQUVO_SANITIZE=ON -DQUVO_WERROR=ON -DQUVO_BUILD_BENCH=OFF; }

run_tests() {
  local status=0
  SECONDS=0
  step "Build and test: normal build"
  build build -DQUVO_WERROR=ON
  (cd build && ctest --output-on-failure -j2 --timeout 900 -LE '^program$') || status=1
  step "The real program in labs, six at a time (they mostly wait on the router)"
  # The rows and the package test leave processor time spare while they wait: the sanitizer
  # builds use it, at the lowest priority so the tests keep theirs. Their steps below build
  # again in the foreground, which finishes what is left and shows any error.
  (nice -n 19 bash -c "$(declare -f build build_tsan configure_tsan build_asan); build_tsan && build_asan" \
     >build/sanitizer-builds.log 2>&1 || true) &
  local builds=$!
  (cd build && ctest --output-on-failure -j6 --timeout 900 -L '^program$') || status=1
  step "The Debian package from build/: installed, the wizard run from it as a user, purged"
  local package_status=0
  tests/package/package_test.sh build || package_status=$?
  [ "$package_status" -eq 0 ] || [ "$package_status" -eq 77 ] || status=1
  wait "$builds" || true
  step "Build and test: ThreadSanitizer, the threaded HTTP client"
  build_tsan
  (cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j2 -R '^Http' \
     --timeout 900) || status=1
  step "Build and test: AddressSanitizer + UndefinedBehaviorSanitizer"
  build_asan
  (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     LSAN_OPTIONS=suppressions="$here/tests/lsan.supp" \
     ctest --output-on-failure -j2 --timeout 1800) || status=1
  step "Fuzz: each parser of outside input for 12 s (clang, ASan + UBSan)"
  fuzz/run_fuzzers.sh 12 || status=1
  step "Done"
  return $status
}

run_demo() {
  build build
  if [ "$(id -u)" -ne 0 ]; then
    echo "The demo runs the wizard against the simulated router in a network lab, which needs" >&2
    echo "root (the lab builds network namespaces). Run it as root: sudo ./run.sh demo" >&2
    exit 1
  fi
  # The whole wizard, walked with real clicks and typing on the user's display when there is
  # one, else on a virtual screen; a screenshot of each step.
  local out; out=$(mktemp -d /tmp/quvo-demo.XXXXXX)
  /usr/bin/python3 "$here/tests/program/demo_walk.py" "$out" --program build/quvo-setup \
    --routersim build/quvo-routersim --lang="${1:-}" --display="${DISPLAY:-}"
  ls -1 "$out"/*.png
}

run_package() {
  # A build folder of its own with Debian's hardening flags; the package takes its program
  # stripped. lintian reads the package as nobody and fails the command on errors.
  local flags="DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get"
  build build-package -DQUVO_BUILD_TESTS=OFF -DQUVO_BUILD_BENCH=OFF \
    "-DCMAKE_CXX_FLAGS=$(env $flags CPPFLAGS) $(env $flags CXXFLAGS)" \
    "-DCMAKE_EXE_LINKER_FLAGS=$(env $flags LDFLAGS)"
  local deb; deb=$(packaging/build-deb.sh build-package dist)
  chmod 0644 "$deb"
  local as=()
  [ "$(id -u)" -ne 0 ] || as=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/tmp)
  "${as[@]}" lintian --display-info "$deb"
  echo "Built $deb; install it with: sudo apt-get install $deb"
}

cmd=${1:-}
shift || true
case "$cmd" in
  test) install_packages; run_tests ;;
  demo) install_packages; run_demo "$@" ;;
  build) install_packages; build build ;;
  package) install_packages; run_package ;;
  *) echo "usage: $0 test | demo [-FR|-GE|-IT|-SP] | build | package" >&2; exit 2 ;;
esac
