#!/bin/sh
# "/P" on a display: an RCP-family file the converter cannot read is told on
# standard error and the print ends with its failure. Nobody is there to
# answer a message box while a print runs without a window, and the program
# would wait on one for ever.
#
#   print_switch_display.sh BINARY_DIR
#
# Needs xvfb-run (Debian package xvfb); without it the test is skipped.
set -eu
bin=$1/bin
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is missing (package xvfb): skipped"
    exit 77
fi
# A machine where no X server can start (no rights, no sockets) skips too.
if ! xvfb-run -a true >/dev/null 2>&1; then
    echo "no X server could be started here: skipped"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
unset QT_QPA_PLATFORM
# On a real display Qt's platform plugin brings in the session bus library,
# which keeps a buffer to the end; this test is about waiting, not leaks.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
printf 'this is not a song of any kind\n' >"$work/broken.rcp"

# The program's own exit status is kept in a file: xvfb-run's also tells how
# its cleaning up went, which a busy machine can upset after a good run.
xvfb-run -a sh -c 'timeout 100 "$@"; echo $? >"$0"' "$work/status" \
    "$bin/scorvexw" /P "$work/broken.rcp" >"$work/out" 2>"$work/err" || :
cat "$work/err"
if [ ! -s "$work/status" ]; then
    echo "FAIL: /P did not run on the display"
    exit 1
fi
status=$(cat "$work/status")
if [ "$status" -eq 124 ]; then
    echo "FAIL: /P still running after 100 s (waiting on a message box?)"
    exit 1
fi
if [ "$status" -ne 1 ]; then
    echo "FAIL: /P ended with $status, not 1"
    exit 1
fi
grep -q "could not be opened; nothing was printed" "$work/err" || {
    echo "FAIL: no word of the failed print on standard error"
    exit 1
}
grep -q "^tonepad: " "$work/err" || {
    echo "FAIL: the converter's own notice is not on standard error"
    exit 1
}
if ls "$work"/*.pdf >/dev/null 2>&1; then
    echo "FAIL: a PDF was written"
    exit 1
fi
echo "ok"
