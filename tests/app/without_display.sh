#!/bin/sh
# Where no display can be opened (a terminal over ssh, a print job): "/P"
# prints all the same, on the platform that needs no display, and a program
# of windows says why it cannot start, with status 1. Neither ends in Qt's
# abort (134).
#
#   without_display.sh BINARY_DIR SOURCE_DIR
set -eu
bin=$1/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY
cp "$2/sample/01-twinkle.mid" "$work/song.mid"
printf 'this is not a song of any kind\n' >"$work/broken.rcp"
# No X server has this number: its socket is not there, nor its port.
nowhere=:4711
cd "$work"

failed=0
# check WHAT STATUS SAID PDF [VARIABLE=VALUE...] PROGRAM ARGUMENTS...
# The program runs with the variables given; it must end with STATUS, say
# SAID (a fixed text) on standard error, and write song.pdf (PDF yes) or
# no PDF at all (no).
check() {
    what=$1 want=$2 said=$3 pdf=$4
    shift 4
    rm -f ./*.pdf
    status=0
    env "$@" >out 2>err </dev/null || status=$?
    problem=""
    [ "$status" -eq "$want" ] || problem="ended with $status, not $want"
    grep -qF -- "$said" err || problem="$problem; did not say \"$said\""
    if [ "$pdf" = yes ]; then
        [ -s song.pdf ] || problem="$problem; wrote no song.pdf"
    elif ls ./*.pdf >/dev/null 2>&1; then
        problem="$problem; wrote a PDF"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL: $what: ${problem#; }"
        sed 's/^/    /' err
        failed=1
    else
        echo "ok: $what"
    fi
}

check "/P with no display named" 0 "song.pdf" yes \
    timeout 200 "$bin/scorvexw" /P song.mid
check "/P with an X display that does not open" 0 "song.pdf" yes \
    DISPLAY=$nowhere timeout 200 "$bin/scorvexw" /P song.mid
check "/P of a file that cannot be read" 1 "could not be opened; nothing was printed" no \
    timeout 200 "$bin/scorvexw" /P broken.rcp
check "the main window with no display named" 1 "scorvexw: no display can be opened (DISPLAY is not set)" no \
    timeout 200 "$bin/scorvexw" song.mid
check "the main window with an X display that does not open" 1 \
    "scorvexw: no display can be opened (the X display $nowhere cannot be opened)" no \
    DISPLAY=$nowhere timeout 200 "$bin/scorvexw" song.mid
check "the database with no display named" 1 "tunecask: no display can be opened (DISPLAY is not set)" no \
    timeout 200 "$bin/tunecask"
check "the sequence editor with an X display that does not open" 1 \
    "rcpeditor: there is no display to show the editor on (the X display $nowhere cannot be opened)" no \
    DISPLAY=$nowhere timeout 200 "$bin/rcpeditor"
# The user's own choice of platform is Qt's to honour: where it cannot
# start, that is said, and the status is the program's.
check "/P on a platform chosen that cannot start" 1 "scorvexw: no display could be opened" no \
    QT_QPA_PLATFORM=xcb DISPLAY=$nowhere timeout 200 "$bin/scorvexw" /P song.mid

[ "$failed" -eq 0 ] && echo "ok"
exit "$failed"
