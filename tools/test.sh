#!/bin/sh
# Installs what is missing, builds everything and runs every test: the release build
# (warnings as errors), the cipher, jobs and command line under ASan and UBSan, and the streaming
# fuzzer (clang, libFuzzer) for a minute.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --workflow --preset ci
cmake --workflow --preset asan
cmake --workflow --preset fuzz
