#!/bin/sh
# Whether two builds print the same PDF, byte for byte: each scorvexw prints
# each song ("/P") from the same path in turns, with Qt's hash seed fixed (the
# PDF writer's font order follows it), and the two PDFs are compared without
# their creation-date line, the one line that differs from run to run. Each
# print also gets its time and peak memory (/usr/bin/time).
#
#   bench/app/pdf_same.sh BEFORE AFTER SONG...
#
# BEFORE and AFTER are scorvexw programs or build folders holding
# bin/scorvexw (e.g. /work/main/build/release and build/release). Songs are
# MIDI or RCP-family files; make large ones with mkbigsong. Exit status 1
# when any PDF differs or a print fails.
set -eu
if [ $# -lt 3 ]; then
    echo "usage: pdf_same.sh BEFORE AFTER SONG..." >&2
    exit 2
fi
program() {
    if [ -d "$1" ]; then echo "$1/bin/scorvexw"; else echo "$1"; fi
}
before=$(program "$1")
after=$(program "$2")
shift 2
for p in "$before" "$after"; do
    [ -x "$p" ] || {
        echo "pdf_same: no scorvexw at $p" >&2
        exit 1
    }
done
[ -x /usr/bin/time ] || {
    echo "pdf_same: /usr/bin/time is needed (Debian package 'time')" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen QT_HASH_SEED=0
mkdir -p "$HOME" "$work/song"

status=0
for song in "$@"; do
    name=$(basename "$song")
    base=${name%.*}
    cp "$song" "$work/song/$name"
    for side in before after; do
        eval prog=\$$side
        rm -f "$work/song/$base.pdf"
        if ! /usr/bin/time -f "%e %M" -o "$work/time" "$prog" /P "$work/song/$name" >"$work/out" 2>&1 ||
            [ ! -f "$work/song/$base.pdf" ]; then
            echo "$name: $side did not print:" >&2
            cat "$work/out" >&2
            status=1
            continue 2
        fi
        grep -av '^/CreationDate ' "$work/song/$base.pdf" >"$work/$side.pdf" || true
        awk -v s="$side" '{ printf "%-7s %7.2f s %7.0f MB\n", s, $1, $2 / 1024 }' "$work/time" >"$work/$side.line"
    done
    if cmp -s "$work/before.pdf" "$work/after.pdf"; then
        verdict="same PDF"
    else
        verdict="PDFs DIFFER"
        status=1
    fi
    printf "%s (%s bytes): %s\n" "$name" "$(wc -c <"$work/after.pdf")" "$verdict"
    sed 's/^/  /' "$work/before.line" "$work/after.line"
    rm -f "$work/song/$name"
done
exit $status
