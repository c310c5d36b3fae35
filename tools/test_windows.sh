#!/bin/sh
# The Windows stage of tools/test.sh: vaultrix-cli.exe cross-built with mingw-w64 (warnings as
# errors), its tests under wine (the cipher against libgcrypt, the job core, the program as a
# process), the release zip, then its outputs byte for byte against the Linux build's (build-ci,
# built by the stage before).
set -eu
cd "$(dirname "$0")/.."
export VAULTRIX_WINEPREFIX="$PWD/build-windows/wine-prefix"
cmake --preset windows
cmake --build --preset windows
# The prefix is made once, before the tests start side by side in it.
tools/wine-run.sh wineboot --init
ctest --preset windows
cmake --build --preset windows --target windows_zip
tools/windows_identity.sh build-ci/cli/vaultrix-cli build-windows/cli/vaultrix-cli.exe
# The wine server of the build's prefix ends with the stage.
WINEPREFIX=$VAULTRIX_WINEPREFIX /usr/lib/wine/wineserver -k 2>/dev/null || true
