#!/bin/sh
# Installs every Debian 12 package the build, the tests and the benchmarks need.
# Runs as root (CI) or through sudo; installs only what is missing.
set -eu

packages="
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-tools-dev qt6-base-private-dev
  libgl-dev libxkbcommon-dev
  xvfb xauth xdg-utils fonts-noto-cjk fonts-wqy-microhei
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev nettle-dev
  qt6-translations-l10n dpkg-dev lintian appstream desktop-file-utils
  shared-mime-info libfile-mimeinfo-perl fontconfig man-db git
  clang libclang-rt-14-dev openssl time
"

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
