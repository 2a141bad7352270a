#!/bin/sh
# The cost of "/P" for two builds side by side, on songs of a few lengths:
# the instructions one print executes (valgrind's callgrind, steady on a busy
# machine), the wall and processor time of RUNS prints (the two builds in
# turns, so that the load weighs on both alike) and whether the two PDFs are
# the same bytes (bench/app/pdf_same.sh).
#
#   bench/app/print_cost.sh BEFORE AFTER [RUNS [MEASURES...]]
#
# BEFORE and AFTER are scorvexw programs or build folders holding
# bin/scorvexw. RUNS defaults to 11, MEASURES to "4 256" (a 4-measure song:
# the fixed cost of start-up, reading and the first page; the print bench's
# 64-page song). Needs valgrind and /usr/bin/time; builds mkbigsong in
# build/bench first.
set -eu
cd "$(dirname "$0")/../.."
root=$(pwd)
if [ $# -lt 2 ]; then
    echo "usage: print_cost.sh BEFORE AFTER [RUNS [MEASURES...]]" >&2
    exit 2
fi
before=$1 after=$2
runs=${3:-11}
shift 2
[ $# -gt 0 ] && shift
measures=${*:-4 256}
for tool in valgrind /usr/bin/time; do
    command -v "$tool" >/dev/null || {
        echo "print_cost: $tool is needed" >&2
        exit 1
    }
done

program() {
    case $1 in
    /*) p=$1 ;;
    *) p=$root/$1 ;;
    esac
    [ -d "$p" ] && p=$p/bin/scorvexw
    [ -x "$p" ] || {
        echo "print_cost: no scorvexw at $1" >&2
        exit 1
    }
    echo "$p"
}
a=$(program "$before")
b=$(program "$after")

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSVX_TESTS=OFF -DSVX_BENCH=ON >/dev/null
cmake --build build/bench -j 3 --target mkbigsong >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A home of its own: the user's settings are neither read nor changed.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"

# print PROGRAM SONG [TIMES-FILE]: one print; its times appended to TIMES-FILE.
print() {
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$1" /P "$2" 2>"$work/stderr" || {
        echo "print_cost: $1 /P $2 failed:" >&2
        cat "$work/stderr" >&2
        exit 1
    }
    [ -z "${3:-}" ] || cat "$work/time" >>"$3"
}

# instructions PROGRAM SONG: the instructions of one print.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" "$1" /P "$2" 2>&1 >/dev/null |
        sed -n 's/.*Collected : *//p'
}

# timing FILE: median wall, mean processor time.
timing() {
    sort -n "$1" | awk '{ t[NR] = $1; cpu += $2 + $3 } END { printf "%.3f s wall (median), %.3f s processor (mean)", t[int((NR + 1) / 2)], cpu / NR }'
}

echo "before: $a"
echo "after:  $b"
for m in $measures; do
    song="$work/song$m.mid"
    "$root/build/bench/bin/mkbigsong" "$song" "$m" >/dev/null
    # The first runs make the settings folder and the font caches.
    print "$a" "$song"
    print "$b" "$song"
    : >"$work/times.a"
    : >"$work/times.b"
    i=0
    while [ "$i" -lt "$runs" ]; do
        print "$a" "$song" "$work/times.a"
        print "$b" "$song" "$work/times.b"
        i=$((i + 1))
    done
    ia=$(instructions "$a" "$song")
    ib=$(instructions "$b" "$song")
    echo "song of $m measures ($runs runs each):"
    echo "  before: $ia instructions, $(timing "$work/times.a")"
    echo "  after:  $ib instructions, $(timing "$work/times.b")"
    awk -v a="$ia" -v b="$ib" 'BEGIN { gsub(",", "", a); gsub(",", "", b); printf "  instructions after/before: %.3f\n", b / a }'
    echo "  PDFs: $("$root/bench/app/pdf_same.sh" "$a" "$b" "$song" | sed -n '1s/^[^:]*: //p')"
done
