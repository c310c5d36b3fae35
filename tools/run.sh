#!/bin/sh
# Installs what the two programs need, builds them (the default preset, in build/: no tests, no
# benchmarks) and starts the window.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh run
cmake --preset default
cmake --build --preset default
exec build/app/vaultrix "$@"
