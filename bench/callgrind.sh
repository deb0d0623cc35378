#!/usr/bin/env bash
# Instructions under callgrind: one dense Letter page at 360 dpi through the
# driver (ENABLE and page generation left out) and the transposition of its
# bands alone; then the whole `rx40j print` process for a blank Letter PBM
# against the driver's own job for that page (a blank page, every band
# marked drawn).
#   bench/callgrind.sh [build-dir]     (a Release build is meant)
set -euo pipefail
build=${1:-build}
program="$build/bin/rx40j_one_page"
rx40j="$build/bin/rx40j"
for p in "$program" "$rx40j"; do
    [ -x "$p" ] || { echo "no $p: build the rx40j_one_page and rx40j targets first" >&2; exit 1; }
done
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

collected() {  # log
    grep -o 'Collected : [0-9]*' "$1" | grep -o '[0-9]*$'
}

count() {  # mode function
    valgrind --tool=callgrind --callgrind-out-file="$out/$1.out" --toggle-collect="$2" \
        "$program" "$1" >/dev/null 2>"$out/$1.log"
    collected "$out/$1.log"
}

page=$(count page 'PrintOnePage*')
transpose=$(count transpose 'TransposeOnePage*')
blank=$(count blank 'PrintOnePage*')

# The whole sheet at 360 dpi, all white, with the default settings.
python3 -c 'import sys; w, h = 3060, 3960; sys.stdout.buffer.write(b"P4\n%d %d\n" % (w, h) + bytes((w + 7) // 8 * h))' \
    >"$out/blank.pbm"
RX40J_WININI="$out/none/win.ini" RX40J_STATE_DIR="$out/state" \
    valgrind --tool=callgrind --callgrind-out-file="$out/print.out" \
    "$rx40j" print "$out/blank.pbm" -o "$out/blank.prn" >/dev/null 2>"$out/print.log"
print=$(collected "$out/print.log")

echo "dense page through the driver: $page instructions"
echo "its transposition alone:       $transpose instructions (with a zero fill of the scratch per band)"
echo "blank page through the driver: $blank instructions"
echo "rx40j print of a blank PBM:    $print instructions, the whole process ($(awk "BEGIN { printf \"%.1f\", $print / $blank }") x the blank page)"
echo
echo "where the dense page's instructions go:"
callgrind_annotate --inclusive=no "$out/page.out" 2>/dev/null | sed -n '/^Ir/,$p' | sed -n '3,12p'
