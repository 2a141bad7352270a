#!/bin/sh
# Builds the benchmarks in a Release build and runs them: every Google
# Benchmark program (bench_*), or those named, e.g.
#   scripts/bench.sh                      all of them
#   scripts/bench.sh bench_tunecask       one
# Extra Google Benchmark flags go in BENCH_FLAGS, e.g.
#   BENCH_FLAGS=--benchmark_filter=Read scripts/bench.sh bench_engine
# The "/P" benchmark of the whole program is bench/app/print_bench.sh.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSVX_TESTS=OFF -DSVX_BENCH=ON >/dev/null
if [ $# -eq 0 ]; then
    cmake --build build/bench -j 3
    set -- $(cd build/bench/bin && ls bench_* 2>/dev/null)
else
    cmake --build build/bench -j 3 --target "$@"
fi
# The window-less Qt programs need no display.
export QT_QPA_PLATFORM=offscreen
status=0
for b in "$@"; do
    echo "== $b"
    build/bench/bin/"$b" ${BENCH_FLAGS:-} || status=1
done
exit $status
