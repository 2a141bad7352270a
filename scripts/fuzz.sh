#!/bin/sh
# Builds the libFuzzer targets with clang and runs one of them from its seed
# folder (fuzz/seeds/<target>, made by mkseeds from our own writers). What the
# fuzzer finds goes to build/fuzz/corpus/<target>; an input that breaks the
# target goes to build/fuzz/artifacts/<target>/ (copy it into the seed folder
# as crash-<what> once it is fixed, so that the replay test keeps it).
#   scripts/fuzz.sh <target> [seconds]     e.g. scripts/fuzz.sh fuzz_ini 60
set -eu
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh <target> [seconds]}
seconds=${2:-60}
./scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSVX_FUZZ=ON -DSVX_TESTS=OFF >/dev/null
cmake --build build/fuzz --target "$target"
mkdir -p build/fuzz/corpus/"$target" build/fuzz/artifacts/"$target"
exec build/fuzz/bin/"$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/"$target"/ build/fuzz/corpus/"$target" fuzz/seeds/"$target"
