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

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    # A display: the main window with the first sample song open.
    exec "$bin/scorvexw" "$song"
fi

# --- No display -------------------------------------------------------------
# scorvexw is a window program and needs a display to show its window.
# (Printing the song to a PDF file without a display is still to come.)
echo "No display found (DISPLAY and WAYLAND_DISPLAY are not set)."
echo "Built in $bin: $(ls "$bin" | tr '\n' ' ')"
echo "With a display, this command opens $song in scorvexw."
