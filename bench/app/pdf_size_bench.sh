#!/bin/sh
# The PDF's bytes and write time: svx-engrave writes the sample songs and
# generated songs of 25, 50 and 100 pages (bench/app/mkbigsong, 4 measures
# a page), each timed as a whole process; a line per song gives its bytes,
# pages, bytes a page, seconds and milliseconds a page. Writing stays linear
# in pages when the milliseconds a page of the three generated songs stay
# alike.
#
#   bench/app/pdf_size_bench.sh [BUILD]     (default build/release; any
#                                            build folder with bin/svx-engrave
#                                            and bin/mkbigsong)
set -eu
cd "$(dirname "$0")/../.."
root=$(pwd)
build=${1:-build/release}
bin="$root/$build/bin"
for tool in svx-engrave mkbigsong; do
    if [ ! -x "$bin/$tool" ]; then
        echo "pdf_size_bench: $bin/$tool is missing (build it first)" >&2
        exit 2
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/SVX"

printf '%-22s %10s %6s %10s %8s %10s\n' song bytes pages bytes/page seconds ms/page
one() {
    name=$1 song=$2
    start=$(date +%s.%N)
    out=$(cd "$work" && XDG_CONFIG_HOME="$work" QT_QPA_PLATFORM=offscreen "$bin/svx-engrave" --pdf out.pdf "$song" 2>/dev/null)
    end=$(date +%s.%N)
    pages=$(printf '%s\n' "$out" | sed -n 's/.*pages: \([0-9]*\).*/\1/p')
    bytes=$(stat -c %s "$work/out.pdf")
    awk -v n="$name" -v b="$bytes" -v p="$pages" -v s="$start" -v e="$end" \
        'BEGIN { printf "%-22s %10d %6d %10d %8.2f %10.1f\n", n, b, p, b / p, e - s, (e - s) * 1000 / p }'
}
for song in "$root"/sample/*.mid; do
    one "$(basename "$song" .mid)" "$song"
done
for pages in 25 50 100; do
    "$bin/mkbigsong" "$work/big$pages.mid" $((pages * 4)) >/dev/null
    one "generated, $pages pages" "$work/big$pages.mid"
done
