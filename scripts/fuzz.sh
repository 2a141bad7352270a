#!/bin/sh
# Builds the libFuzzer targets with clang and runs one of them.
#   scripts/fuzz.sh <target> [seconds]     e.g. scripts/fuzz.sh fuzz_ini 60
set -eu
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh <target> [seconds]}
seconds=${2:-60}
./scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSVX_FUZZ=ON -DSVX_TESTS=OFF >/dev/null
cmake --build build/fuzz --target "$target"
mkdir -p build/fuzz/corpus/"$target"
exec build/fuzz/bin/"$target" -max_total_time="$seconds" -timeout=10 build/fuzz/corpus/"$target"
