#!/bin/sh
# Installs what is missing, builds the user build (Release) and runs the main
# job: scorvexw on the first sample song.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSVX_TESTS=OFF >/dev/null
cmake --build build/release -j "$jobs"
bin=build/release/bin
song=$(ls sample/*.mid | head -n 1)
if [ -x "$bin/scorvexw" ]; then
    exec "$bin/scorvexw" "$song"
fi
echo "Built in $bin:"
ls -1 "$bin"
echo "scorvexw is not built yet; the sample songs are in sample/ ($song first)."
