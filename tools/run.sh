#!/bin/sh
# Installs what is missing, builds the application and starts it.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset default
cmake --build --preset default
exec build/app/vaultrix "$@"
