#!/usr/bin/env bash
# Instructions for one dense Letter page at 360 dpi under callgrind: the
# whole page through the driver (ENABLE and page generation left out), and
# the transposition of its bands alone.
#   bench/callgrind.sh [build-dir]     (a Release build is meant)
set -euo pipefail
build=${1:-build}
program="$build/bin/rx40j_one_page"
[ -x "$program" ] || { echo "no $program: build the rx40j_one_page target first" >&2; exit 1; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

count() {  # mode function
    valgrind --tool=callgrind --callgrind-out-file="$out/$1.out" --toggle-collect="$2" \
        "$program" "$1" >/dev/null 2>"$out/$1.log"
    grep -o 'Collected : [0-9]*' "$out/$1.log" | grep -o '[0-9]*$'
}

page=$(count page 'PrintOnePage*')
transpose=$(count transpose 'TransposeOnePage*')
echo "dense page through the driver: $page instructions"
echo "its transposition alone:       $transpose instructions (with a zero fill of the scratch per band)"
echo
echo "where the page's instructions go:"
callgrind_annotate --inclusive=no "$out/page.out" 2>/dev/null | sed -n '/^Ir/,$p' | sed -n '3,12p'
