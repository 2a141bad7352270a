#!/bin/sh
# Installs what is missing, builds the user build (Release) and runs the main
# job: scorvexw on the first sample song (with no display: the song's score
# printed to a PDF file with "/P").
set -eu
cd "$(dirname "$0")/.."
./scripts/build-release.sh
bin=build/release/bin
song=$(ls sample/*.mid | head -n 1)

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    # A display: the main window with the first sample song open.
    exec "$bin/scorvexw" "$song"
fi

# --- No display -------------------------------------------------------------
# No window can be shown: scorvexw prints the song's full score without a
# dialog ("/P"). With no printer installed the pages go to a PDF beside the
# song; the song is copied into the build folder first, so that the PDF
# lands there and the repository stays as it is.
echo "No display found (DISPLAY and WAYLAND_DISPLAY are not set): printing $song with /P."
out=build/release/out
mkdir -p "$out"
cp "$song" "$out/"
printed="$out/$(basename "$song")"
QT_QPA_PLATFORM=offscreen "$bin/scorvexw" /P "$printed"
pdf="${printed%.*}.pdf"
if [ -f "$pdf" ]; then
    echo "Wrote $pdf: $(grep -ac '/Type /Page$' "$pdf" || true) page(s)."
else
    echo "Printed on the default printer."
fi
