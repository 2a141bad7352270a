#!/bin/sh
# Lists the writable objects of the engine's static libraries (what nm puts
# in .data, .bss and their thread-local kin, and the guard variables of
# function-local statics) and fails when one is not in the list of those
# allowed, scripts/engine-state-allowed.txt: constant tables and constants
# built once, and the few program-wide objects named there with the reason.
# Everything a song's reading, layout and drawing change lives in the engine
# object, so two engine objects can work at once.
#
#   scripts/check-engine-state.sh LIB.a...
set -eu
here=$(dirname "$0")
allowed="$here/engine-state-allowed.txt"
[ $# -gt 0 ] || { echo "usage: $0 LIB.a..." >&2; exit 2; }
[ -r "$allowed" ] || { echo "$0: cannot read $allowed" >&2; exit 2; }

found=$(mktemp)
trap 'rm -f "$found"' EXIT
for lib in "$@"; do
    [ -r "$lib" ] || { echo "$0: cannot read $lib" >&2; exit 2; }
    # sysv form: name | value | class | type | size | line | section
    nm -C -f sysv "$lib" 2>/dev/null | awk -F'|' '
        {
            name = $1; sub(/[ \t]+$/, "", name)
            class = $3; gsub(/[ \t]/, "", class)
            section = $7; gsub(/[ \t]/, "", section)
            if (class !~ /^[bBdDvV]$/) next
            if (section ~ /^\.data\.rel\.ro/ || section ~ /^\.rodata/) next
            if (section !~ /^\.(data|bss|tdata|tbss)/) next
            # What the compiler and the sanitizers add of their own.
            if (name ~ /__asan|__ubsan|__odr_asan|^\.L|_GLOBAL__|^DW\.ref\./) next
            print name
        }'
done | sort -u >"$found"

[ -s "$found" ] || { echo "$0: no symbols read (is nm installed, are these the engine's libraries?)" >&2; exit 2; }

bad=0
while IFS= read -r sym; do
    # An allowed line is "symbol<TAB>reason"; the symbol is matched whole.
    if ! cut -f1 "$allowed" | grep -Fxq -- "$sym"; then
        echo "writable state outside an engine object: $sym"
        bad=1
    fi
done <"$found"
count=$(wc -l <"$found")
if [ "$bad" -ne 0 ]; then
    echo "Move it into the record of its stage (engine/<stage>/state.h), make it const, or allow it in $allowed with the reason." >&2
    exit 1
fi
echo "$count writable objects in the engine's libraries, each one allowed"
