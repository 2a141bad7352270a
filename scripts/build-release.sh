#!/bin/sh
# Installs what is missing and builds the user build (Release) in
# build/release.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSVX_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs"
