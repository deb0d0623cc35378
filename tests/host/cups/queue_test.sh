#!/bin/sh
# A print queue of the RX-40j on a private cupsd: lpinfo lists the model,
# and a PDF printed with lp reaches the queue's backend as the very bytes
# cupsfilter makes of it. The daemon listens on loopback inside a
# network namespace of its own, and is stopped by its process id.
#   queue_test.sh FILTER PPD CUPS_SERVERBIN CUPS_DATADIR
set -eu
filter=$1 ppd=$2 system=$3 datadir=$4
if [ "$(id -u)" -ne 0 ]; then
  echo "cupsd runs its filters as another user: this test needs root; skipped"
  exit 77
fi
dir=$(mktemp -d /tmp/rx40j-queue-XXXXXX)
chmod 755 "$dir"
cleanup() {
  if [ -s "$dir/cupsd.pid" ]; then kill "$(cat "$dir/cupsd.pid")" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

# ServerBin: CUPS's own filters and daemon programs, our filter, and a
# backend that copies the job into the file its device URI names.
mkdir -p "$dir/serverbin/filter" "$dir/serverbin/backend" "$dir/spool" "$dir/cache" "$dir/state" \
  "$dir/tmp" "$dir/log"
for f in "$system"/filter/*; do ln -s "$f" "$dir/serverbin/filter/"; done
ln -s "$filter" "$dir/serverbin/filter/rastertorx40j"
ln -s "$system/daemon" "$dir/serverbin/daemon"
# DataDir: CUPS's own, with the PPD in its model folder, as installed.
mkdir -p "$dir/data/model"
for f in "$datadir"/*; do [ "$(basename "$f")" = model ] || ln -s "$f" "$dir/data/"; done
ln -s "$ppd" "$dir/data/model/rx40j.ppd"
cat > "$dir/serverbin/backend/rx40jtest" <<'BACKEND'
#!/bin/sh
# rx40jtest:/PATH writes the job to PATH.
if [ $# -eq 0 ]; then echo 'direct rx40jtest "Unknown" "RX40J test file"'; exit 0; fi
out=${DEVICE_URI#rx40jtest:}
if [ $# -ge 6 ]; then cat "$6" > "$out.part"; else cat > "$out.part"; fi
mv "$out.part" "$out"
BACKEND
# Only root may run it: cupsd then runs it as root, which may write anywhere.
chmod 700 "$dir/serverbin/backend/rx40jtest"
chmod 1777 "$dir/tmp"

port=8631
cat > "$dir/cups-files.conf" <<CONF
ServerBin $dir/serverbin
DataDir $dir/data
ServerRoot $dir
RequestRoot $dir/spool
CacheDir $dir/cache
StateDir $dir/state
TempDir $dir/tmp
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
CONF
cat > "$dir/cupsd.conf" <<CONF
Listen 127.0.0.1:$port
Browsing No
BrowseLocalProtocols none
WebInterface No
LogLevel debug
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF

# A page of grey, black and white.
pdf="$dir/page.pdf"
content='0.6 g 0 0 595.28 841.89 re f 0 g 72 600 200 100 re f 1 g 100 620 50 50 re f'
python3 - "$pdf" "$content" <<'PY'
import sys
path, content = sys.argv[1], sys.argv[2].encode()
out = b"%PDF-1.4\n"; offsets = []
def obj(body):
    global out
    offsets.append(len(out)); out += b"%d 0 obj\n" % len(offsets) + body + b"\nendobj\n"
obj(b"<< /Type /Catalog /Pages 2 0 R >>")
obj(b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
obj(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.28 841.89] /Contents 4 0 R >>")
obj(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
x = len(out); out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1)
for o in offsets: out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, x)
open(path, "wb").write(out)
PY
options="-o PageSize=A4 -o Resolution=180dpi"
printf 'ServerBin %s/serverbin\n' "$dir" > "$dir/cupsfilter-files.conf"
# shellcheck disable=SC2086
cupsfilter -c "$dir/cupsfilter-files.conf" -p "$ppd" -e -m printer/rx40j $options "$pdf" \
  > "$dir/cupsfilter.prn" 2> "$dir/log/cupsfilter.log"
test -s "$dir/cupsfilter.prn"

export CUPS_SERVER=127.0.0.1:$port
# shellcheck disable=SC2086
unshare -n sh -eu -c '
  dir=$1 options=$2 ppd=$3 pdf=$4
  ip link set lo up
  cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" &
  echo $! > "$dir/cupsd.pid"
  n=0
  until lpstat -r 2>/dev/null | grep -q "scheduler is running"; do
    n=$((n + 1)); [ $n -lt 100 ] || { echo "cupsd did not answer"; exit 1; }; sleep 0.1
  done
  lpinfo -m | grep -q "^rx40j.ppd Orvex RX-40j" || { echo "lpinfo -m does not list the model"; exit 1; }
  lpadmin -p rx40j -E -v "rx40jtest:$dir/queue.prn" -P "$ppd"
  lp -d rx40j $options "$pdf"
  n=0
  while [ -n "$(lpstat -o)" ]; do
    # A filter that fails stops the queue with the job still in it.
    if lpstat -p rx40j | grep -q disabled; then lpstat -p rx40j -l; exit 1; fi
    n=$((n + 1)); [ $n -lt 600 ] || { echo "the job did not finish"; exit 1; }; sleep 0.1
  done
  lpstat -W completed -o rx40j | grep -q "^rx40j-1 "
  kill "$(cat "$dir/cupsd.pid")"
  wait
  rm "$dir/cupsd.pid"
' sh "$dir" "$options" "$ppd" "$pdf" || { tail -50 "$dir/log/error_log"; exit 1; }

if ! cmp "$dir/queue.prn" "$dir/cupsfilter.prn"; then
  grep -E "ERROR|rastertorx40j" "$dir/log/error_log" | tail -20
  exit 1
fi
echo "the queue printed the $(wc -c < "$dir/queue.prn") bytes cupsfilter made"
