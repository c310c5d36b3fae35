#!/bin/sh
# Installs the Debian 12 packages one of the two set-ups needs, only those missing:
#   install-deps.sh run    what building and running the two programs needs (tools/run.sh)
#   install-deps.sh [test] that, and what the tests and the benchmarks add (tools/test.sh)
# Runs as root (CI) or through sudo.
set -eu

# Building the programs (the window makes Qt's global GL context itself, through QtGui's private
# header), and what they use at run time without linking it: a font with the captions'
# characters (the package's first choice), Qt's own translations, and the opener of web links.
run_packages="
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-webengine-dev libgl-dev libxkbcommon-dev
  fonts-wqy-microhei qt6-translations-l10n xdg-utils
  libmagic-dev
"

# The tests, the sanitizer and fuzzer builds, the format check, the package's checks and the
# benchmarks; the last line is the Windows build's: the cross compiler, wine to run its tests,
# libgcrypt as their reference cipher, GoogleTest's sources, and zip for its release archive.
test_packages="
  qt6-tools-dev
  xvfb xauth fonts-noto-cjk fontconfig dbus at-spi2-core python3-pyatspi
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev nettle-dev openssl
  clang libclang-rt-14-dev valgrind clang-format-16
  dpkg-dev lintian appstream desktop-file-utils shared-mime-info libfile-mimeinfo-perl man-db
  git time
  g++-mingw-w64-x86-64-posix wine wine64 libgcrypt-mingw-w64-dev googletest zip
"

case "${1:-}" in
  run) packages=$run_packages ;;
  test | "") packages="$run_packages $test_packages" ;;
  *) echo "usage: $0 run|test" >&2; exit 2 ;;
esac

missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

as_root=""
[ "$(id -u)" -eq 0 ] || as_root="sudo"
export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -q
# shellcheck disable=SC2086
$as_root apt-get install -y -q --no-install-recommends $missing
