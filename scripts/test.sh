#!/bin/sh
# Installs what is missing, builds the sanitizer build (AddressSanitizer and
# UndefinedBehaviorSanitizer), checks that clang compiles the sources too and
# runs every test. Exits non-zero when a build, the check or a test fails, and
# when the project's code draws a compiler warning.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSVX_SANITIZE=ON -DSVX_BENCH=ON -DSVX_WERROR=ON
cmake --build build/test -j "$jobs"
# The fuzz targets build with clang (scripts/fuzz.sh): the sources must
# compile with it too, not only with the compiler of this build.
./scripts/clang-check.sh build/test "$jobs"
cd build/test
ctest --output-on-failure -j "$jobs" --timeout 600
