#!/bin/sh
# A packaging build (-DBUILD_TESTING=OFF and nothing more) configures with neither GoogleTest nor
# Google Benchmark to be found, and looks up none of the libraries only the tests and the
# benchmarks use (OpenSSL's libcrypto, nettle, Qt Test).
#   configures_without_test_libraries.sh SOURCE_DIR WORK_DIR
set -eu
source=$1
work=$2
rm -rf "$work"
if ! cmake -S "$source" -B "$work" -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >"$work.log" 2>&1; then
    cat "$work.log"
    echo "FAILED: configure with BUILD_TESTING=OFF"
    exit 1
fi
found=$(grep -E '^(LIBCRYPTO_FOUND|NETTLE_FOUND):INTERNAL=1$|^Qt6Test_DIR:PATH=/' "$work/CMakeCache.txt" || true)
[ -z "$found" ] || { echo "FAILED: test-only libraries looked up: $found"; exit 1; }
echo "configured without test libraries"
