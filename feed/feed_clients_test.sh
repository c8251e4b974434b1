#!/bin/bash
# The views as clients that nobody here wrote read them: the JSON document validated against
# its schema (python3-jsonschema), the Atom feed parsed by python3-feedparser, the web page
# opened in headless Chromium (its text, and its screenshot's pixels). The callers go through
# the real program and the real record, hostile names among them, and the sysop's calls are
# hidden with --hide.
# Usage: feed_clients_test.sh MORVIDAN MORVIDAN-FEED [COPY.png]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
morvidan="$(realpath "$1")"
feed="$(realpath "$2")"
copy="${3:+$(realpath -m "$3")}"
# Debian's own python3, where Debian's python3-jsonschema and python3-feedparser are.
python=/usr/bin/python3
for module in jsonschema feedparser; do
  if ! "$python" -c "import $module" 2> /dev/null; then
    echo "SKIP: python3-$module is not installed (.ci/run installs it)"
    exit 77
  fi
done
if ! command -v chromium > /dev/null; then
  echo "SKIP: chromium is not installed (.ci/run installs it)"
  exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
board="$work/board"
cp -r "$here/../example/board" "$board"
cd "$board"
: > NODE1.LOG
printf ' 1 \r\n' > NODE1.POS

# One call on node 1 as the board logs it, then the program, then the record.
call() {
  local name="$1"
  printf -- '-----\r\n14:02 %s [1] 2400 bps\r\n14:31 Time Logged: 29\r\n' "$name" >> NODE1.LOG
  printf -- '-----\r\n14:35 NODE 1 READY FOR CALLS\r\n' >> NODE1.LOG
  setsid -w "$morvidan" NODE1.CFG < /dev/null > /dev/null 2>&1
  "$feed" record NODE1.CFG
}
# The names as the caller log holds them (code page 437), each within the name's 30 columns.
names=("JOHN DOE" "SYSOP" '</title><script>x</script>' '"},{"x":' "A&B <!-- ]]> 'Q'"
  $'CTRL \x01\x07\x1b[2J' $'\xb0\xb1\xb2\xdb ART \xc9\xcd\xbb' "Sysop" "SUSAN QUINN")
for name in "${names[@]}"; do call "$name"; done
[ ! -e 1.err ] || { echo "FAIL: the run logged an error"; cat 1.err; exit 1; }

hide=(--hide SYSOP --count 20)
"$feed" json "${hide[@]}" --name "Frog's Pond" --out "$work/callers.json"
"$feed" atom "${hide[@]}" --name "Frog's Pond" --url "https://bbs.example.org/" \
  --out "$work/callers.atom"
"$feed" html "${hide[@]}" --name "Frog's Pond" --out "$work/callers.html"
# And without --hide, for the check that only the sysop's calls were left out.
"$feed" json --count 20 > "$work/all.json"

flags=(--headless --disable-gpu --disable-dev-shm-usage --disable-quic --no-first-run
  --disable-background-networking --disable-component-update --disable-sync
  --user-data-dir="$work/profile" --hide-scrollbars --force-device-scale-factor=1
  --window-size=900,260)
if [ "$(id -u)" = 0 ]; then flags+=(--no-sandbox); fi
if ! timeout 120 chromium "${flags[@]}" --screenshot="$work/screenshot.png" \
  "file://$work/callers.html" > "$work/chromium.log" 2>&1 || [ ! -s "$work/screenshot.png" ]; then
  echo "FAIL: chromium made no screenshot"
  cat "$work/chromium.log"
  exit 1
fi
timeout 120 chromium "${flags[@]}" --dump-dom "file://$work/callers.html" > "$work/dom.html" \
  2> "$work/chromium.log"
"$python" "$here/feed_clients_check.py" "$work" "$here/callers.schema.json" "$board/CALLERS.JSONL"
if [ -n "$copy" ]; then cp "$work/screenshot.png" "$copy"; fi
