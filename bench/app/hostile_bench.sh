#!/bin/sh
# What hostile and large songs cost "/P" (print to PDF), timed as a whole
# process with its peak memory, case by case:
#   hanging N     N note-ons one tick apart on one channel, no note-off
#   notes N       an ordinary song of about N notes (mkbigsong)
#   drum chord N  one chord of N drum notes (channel 10) at one tick, held
#                 a dotted half
#   chord N       the same chord on channel 1
#   rcp T         an RCP song of T tracks, each one record of every kind
#                 with the value bytes 255 (repeats expanded without measure)
# Each run has a time limit (LIMIT seconds, default 600); one that passes it
# shows as "> LIMIT". With BEFORE set to another scorvexw (for example the
# main branch's build) both are run side by side, the same songs, in turns.
#
#   bench/app/hostile_bench.sh [quick|hanging|drum-chord|chord|all|huge]
#     quick: 25k hanging notes, the one-track RCP song, 256k notes
#     hanging: 25k to 200k hanging notes, and the ordinary song of 200k notes
#           to set them against
#     drum-chord: chords of 10k, 20k and 40k drum notes, and the chord of
#           10k notes on channel 1 beside them
#     chord: chords of 10k, 40k and 80k notes on channel 1 (all but the last
#           note of each key end where they start: grace notes of one chord)
#     all (default): every case below but the 200 MB file
#     huge: all, and a 200 MB file of hanging notes (50 million)
#     memory: what bounds the peak memory: 256k and 1M notes, 200k hanging
#           notes and the 200 MB file of hanging notes
#   BIN=DIR uses the programs in DIR instead of building build/bench.
set -eu
cd "$(dirname "$0")/../.."
set_=${1:-all}
limit=${LIMIT:-600}
if [ ! -x /usr/bin/time ]; then
    echo "hostile_bench: /usr/bin/time is needed (Debian package 'time')" >&2
    exit 1
fi
if [ -z "${BIN:-}" ]; then
    cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSVX_TESTS=OFF -DSVX_BENCH=ON >/dev/null
    cmake --build build/bench -j 3 --target scorvexw mkbigsong mkhostile libtonepad.so >/dev/null 2>&1 ||
        cmake --build build/bench -j 3 --target scorvexw mkbigsong mkhostile >/dev/null
    BIN=build/bench/bin
fi
BIN=$(cd "$BIN" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$work/before" "$work/after"

# One song, one program: "seconds peak-MB pages" (or "> LIMIT").
run() { # program folder song
    rm -f "$2"/*.pdf
    status=0
    /usr/bin/time -f "%e %M" -o "$work/time" timeout "$limit" "$1" /P "$2/$3" >"$work/out" 2>&1 || status=$?
    tail -1 "$work/time" >"$work/last"
    if [ "$status" -eq 0 ]; then
        pages=$(grep -ac '/Type /Page$' "$2"/*.pdf 2>/dev/null || echo 0)
        awk -v p="$pages" '{ printf "%7.2f s %7.0f MB %5d pages", $1, $2 / 1024, p }' "$work/last"
    elif [ "$status" -eq 124 ]; then
        awk -v l="$limit" '{ printf "  > %3d s %7.0f MB stopped", l, $2 / 1024 }' "$work/last"
    else
        awk '{ printf "%7.2f s %7.0f MB  refused", $1, $2 / 1024 }' "$work/last"
    fi
    # What the program said, on one line, for the record.
    tr '\n' ' ' <"$work/out" | grep -ao "holds more than[^.]*\.\|play out to[^)]*)\|could not be opened" | head -1 >"$work/said" || true
}

case_() { # label song
    for side in before after; do
        cp "$work/$2" "$work/$side/"
    done
    printf "%-28s" "$1"
    if [ -n "${BEFORE:-}" ]; then
        run "$BEFORE" "$work/before" "$2"
        printf "   |"
    fi
    run "$BIN/scorvexw" "$work/after" "$2"
    said=$(cat "$work/said")
    [ -n "$said" ] && printf "  (%s)" "$said"
    printf "\n"
    rm -f "$work/before/$2" "$work/after/$2" "$work"/before/*.pdf "$work"/after/*.pdf
}

hanging() { "$BIN/mkhostile" hanging "$1" "$work/h$1.mid" >/dev/null; case_ "hanging notes $1" "h$1.mid"; }
notes() { # notes MEASURES LABEL (78 notes a measure)
    "$BIN/mkbigsong" "$work/n$1.mid" "$1" >/dev/null
    case_ "ordinary song, $2 notes" "n$1.mid"
}
chord() { # KIND N LABEL
    "$BIN/mkhostile" "$1" "$2" "$work/c$1$2.mid" >/dev/null
    case_ "$3 $2" "c$1$2.mid"
}
rcp() { "$BIN/mkhostile" rcp-all-kinds "$1" "$work/r$1.rcp" >/dev/null; case_ "all-kinds RCP, $1 tracks" "r$1.rcp"; }

if [ -n "${BEFORE:-}" ]; then
    printf "%-28s%-36s   |%s\n" "case" "before: $BEFORE" " after: $BIN/scorvexw"
fi
# The first run makes the settings folder and the font caches.
"$BIN/mkbigsong" "$work/warm.mid" 4 >/dev/null
"$BIN/scorvexw" /P "$work/warm.mid" >/dev/null 2>&1 || true
case "$set_" in
memory)
    notes 3283 256k
    notes 12820 1M
    hanging 200000
    hanging 50000000
    ;;
hanging)
    for n in 25000 50000 100000 200000; do hanging "$n"; done
    notes 2565 200k
    ;;
drum-chord)
    for n in 10000 20000 40000; do chord drum-chord "$n" "drum chord"; done
    chord chord 10000 "channel-1 chord"
    ;;
chord)
    for n in 10000 40000 80000; do chord chord "$n" "channel-1 chord"; done
    ;;
quick)
    hanging 25000
    rcp 1
    notes 3283 256k
    ;;
*)
    for n in 25000 50000 100000 200000; do hanging "$n"; done
    notes 2565 200k
    for n in 10000 20000 40000; do chord drum-chord "$n" "drum chord"; done
    for n in 10000 40000 80000; do chord chord "$n" "channel-1 chord"; done
    rcp 1
    rcp 36
    notes 3283 256k
    notes 12820 1M
    if [ "$set_" = huge ]; then
        hanging 50000000
    fi
    ;;
esac
