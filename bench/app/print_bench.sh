#!/bin/sh
# The "/P" benchmark: scorvexw prints a generated song of 9 tracks and about
# 20,000 notes to PDF, timed as a whole process (start, read, layout, every
# page, the PDF written, exit). Goal: under 0.2 s and under 100 MB peak
# memory. Builds the user build (Release) with the generator first.
#
#   bench/app/print_bench.sh [RUNS]      (default 5; needs /usr/bin/time)
set -eu
cd "$(dirname "$0")/../.."
runs=${1:-5}
if [ ! -x /usr/bin/time ]; then
    echo "print_bench: /usr/bin/time is needed (Debian package 'time')" >&2
    exit 1
fi
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSVX_TESTS=OFF -DSVX_BENCH=ON >/dev/null
cmake --build build/bench -j 3 --target scorvexw mkbigsong >/dev/null
bin=build/bench/bin

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A home of its own: the user's settings are neither read nor changed.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME"
"$bin/mkbigsong" "$work/big.mid"

run() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$bin/scorvexw" /P "$work/big.mid" 2>"$work/stderr" || {
        echo "print_bench: scorvexw failed:" >&2
        cat "$work/stderr" >&2
        exit 1
    }
}

# The first run makes the settings folder and the font caches.
run
: >"$work/times"
i=0
while [ "$i" -lt "$runs" ]; do
    run
    cat "$work/time" >>"$work/times"
    i=$((i + 1))
done
pages=$(grep -ac '/Type /Page$' "$work/big.pdf" || true)
sort -n "$work/times" | awk -v runs="$runs" -v pages="$pages" '
    { t[NR] = $1; if ($2 > rss) rss = $2 }
    END {
        median = t[int((NR + 1) / 2)]
        printf "scorvexw /P: %d runs, %d PDF pages\n", runs, pages
        printf "  wall time: median %.2f s, best %.2f s, worst %.2f s (goal < 0.2 s)\n", median, t[1], t[NR]
        printf "  peak memory: %.1f MB (goal < 100 MB)\n", rss / 1024
    }'
