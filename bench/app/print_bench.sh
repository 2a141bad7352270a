#!/bin/sh
# The "/P" benchmark: scorvexw prints a generated song of 9 tracks and about
# 20,000 notes to PDF, timed as a whole process (start, read, layout, every
# page, the PDF written, exit). Goal: under 0.2 s and under 100 MB peak
# memory. Builds the user build (Release) with the generator first.
#
#   bench/app/print_bench.sh [RUNS]      (default 5; needs /usr/bin/time)
#
# Side by side: two builds print the same song in turns (one run of each,
# RUNS times, so that a busy machine weighs on both alike); each gets its
# wall time, processor time, peak memory, page faults and PDF size, and the
# two PDFs are rendered (pdftoppm, 72 dpi) and compared page by page
# (ImageMagick's compare, number of differing pixels; needs poppler-utils
# and imagemagick).
#
#   bench/app/print_bench.sh --side-by-side BEFORE AFTER [RUNS]
#
# BEFORE and AFTER are scorvexw programs or build folders holding
# bin/scorvexw (e.g. /work/main/build/release and build/release).
#
# PRINT_BENCH_MEASURES=N makes the song N measures long (default 256, 64
# pages; 2500 gives 625 pages).
set -eu
cd "$(dirname "$0")/../.."
root=$(pwd)

before= after=
if [ "${1:-}" = "--side-by-side" ]; then
    if [ $# -lt 3 ]; then
        echo "usage: print_bench.sh --side-by-side BEFORE AFTER [RUNS]" >&2
        exit 2
    fi
    before=$2 after=$3
    runs=${4:-5}
    for b in "$before" "$after"; do
        [ -x "$b" ] || [ -x "$b/bin/scorvexw" ] || {
            echo "print_bench: no scorvexw at $b" >&2
            exit 1
        }
    done
    for tool in pdftoppm compare; do
        command -v "$tool" >/dev/null || {
            echo "print_bench: $tool is needed for the side-by-side mode" >&2
            exit 1
        }
    done
else
    runs=${1:-5}
fi
if [ ! -x /usr/bin/time ]; then
    echo "print_bench: /usr/bin/time is needed (Debian package 'time')" >&2
    exit 1
fi
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSVX_TESTS=OFF -DSVX_BENCH=ON >/dev/null
if [ -n "$before" ]; then
    cmake --build build/bench -j 3 --target mkbigsong >/dev/null
else
    cmake --build build/bench -j 3 --target scorvexw mkbigsong >/dev/null
fi
bin=build/bench/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A home of its own: the user's settings are neither read nor changed.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
"$bin/mkbigsong" "$work/big.mid" ${PRINT_BENCH_MEASURES:-256}

program() {
    case $1 in
    /*) p=$1 ;;
    *) p=$root/$1 ;;
    esac
    if [ -d "$p" ]; then
        p=$p/bin/scorvexw
    fi
    echo "$p"
}

# run PROGRAM TIMES-FILE: one print, its time appended to TIMES-FILE.
run() {
    /usr/bin/time -f "%e %M %U %S %R" -o "$work/time" "$1" /P "$work/big.mid" 2>"$work/stderr" || {
        echo "print_bench: $1 failed:" >&2
        cat "$work/stderr" >&2
        exit 1
    }
    [ -z "${2:-}" ] || cat "$work/time" >>"$2"
}

# summary NAME TIMES-FILE PDF
summary() {
    pages=$(grep -ac '/Type /Page$' "$3" || true)
    size=$(wc -c <"$3")
    sort -n "$2" | awk -v name="$1" -v runs="$runs" -v pages="$pages" -v size="$size" '
        { t[NR] = $1; cpu += $3 + $4; faults += $5; if ($2 > rss) rss = $2 }
        END {
            median = t[int((NR + 1) / 2)]
            printf "%s: %d runs, %d PDF pages, PDF %d bytes\n", name, runs, pages, size
            printf "  wall time: median %.3f s, best %.3f s, worst %.3f s (goal < 0.2 s)\n", median, t[1], t[NR]
            printf "  processor time (user + system): mean %.3f s\n", cpu / NR
            printf "  peak memory: %.1f MB (goal < 100 MB)\n", rss / 1024
            printf "  page faults (minor): mean %d\n", faults / NR
        }'
}

if [ -z "$before" ]; then
    # The first run makes the settings folder and the font caches.
    run "$bin/scorvexw"
    : >"$work/times"
    i=0
    while [ "$i" -lt "$runs" ]; do
        run "$bin/scorvexw" "$work/times"
        i=$((i + 1))
    done
    summary "scorvexw /P" "$work/times" "$work/big.pdf"
    exit 0
fi

a=$(program "$before")
b=$(program "$after")
run "$a"
run "$b"
: >"$work/times.a"
: >"$work/times.b"
i=0
while [ "$i" -lt "$runs" ]; do
    run "$a" "$work/times.a"
    run "$b" "$work/times.b"
    i=$((i + 1))
done
run "$a"
mv "$work/big.pdf" "$work/before.pdf"
run "$b"
mv "$work/big.pdf" "$work/after.pdf"
summary "before ($a)" "$work/times.a" "$work/before.pdf"
summary "after  ($b)" "$work/times.b" "$work/after.pdf"

# The pages as they look: every page of both PDFs rendered and compared.
mkdir "$work/before" "$work/after"
pdftoppm -r 72 -png "$work/before.pdf" "$work/before/p"
pdftoppm -r 72 -png "$work/after.pdf" "$work/after/p"
differing=0
pages=0
for page in "$work/before"/p-*.png; do
    other="$work/after/$(basename "$page")"
    pages=$((pages + 1))
    if [ ! -f "$other" ]; then
        echo "  page $(basename "$page"): missing from the second PDF"
        differing=$((differing + 1))
        continue
    fi
    ae=$(compare -metric AE "$page" "$other" null: 2>&1 || true)
    if [ "$ae" != "0" ]; then
        echo "  page $(basename "$page"): $ae pixels differ"
        differing=$((differing + 1))
    fi
done
extra=$(find "$work/after" -name 'p-*.png' | wc -l)
if [ "$extra" -ne "$pages" ]; then
    echo "  the PDFs have different page counts ($pages and $extra)"
    differing=$((differing + 1))
fi
echo "rendered pages compared: $pages, differing: $differing"
