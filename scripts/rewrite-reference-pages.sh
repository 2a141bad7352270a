#!/bin/sh
# Writes the reference pages of tests/engine/pages again from what the
# engine draws now, after a deliberate change of the engraving. Review the
# change in the diff (git diff tests/engine/pages) before committing it with
# the change that caused it.
#
#   scripts/rewrite-reference-pages.sh [--songs FOLDER]
#
# With --songs, each song also goes into FOLDER as a MIDI file with the
# settings text it was laid out with, to look at with svx-engrave.
set -eu
cd "$(dirname "$0")/.."
build=build/test
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSVX_SANITIZE=ON
fi
cmake --build "$build" --target write-reference-pages
"$build/bin/write-reference-pages" "$(pwd)" "$@"
git status --short tests/engine/pages
