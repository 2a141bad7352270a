#!/bin/sh
# Compiles every source the fuzz build compiles (all but tests/ and bench/)
# with clang, front end only (-fsyntax-only), using the flags of a build that
# was configured already (its compile_commands.json). The project is built
# with gcc; the fuzz targets (scripts/fuzz.sh) need clang, which refuses
# some code gcc takes. Fails when clang reports an error; its warnings are
# shown. Takes a fraction of a build: nothing is optimized or written.
#   scripts/clang-check.sh <build folder> [jobs]     e.g. scripts/clang-check.sh build/test
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: scripts/clang-check.sh <build folder> [jobs]}" && pwd)
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
command -v clang++ >/dev/null || { echo "clang-check: clang++ is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
cmake -DBUILD_DIR="$build" -DOUT_DIR="$build/clang-check" -DSOURCE_DIR="$here/.." -P "$here/clang-check.cmake"
exec ninja -C "$build/clang-check" -k 0 -j "$jobs"
