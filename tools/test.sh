#!/bin/sh
# Installs what is missing, builds everything and runs every test: the release build
# (warnings as errors) and the cipher, jobs and command line under ASan and UBSan.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --workflow --preset ci
cmake --workflow --preset asan
