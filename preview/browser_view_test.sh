#!/bin/bash
# The example board's bulletin as a web page, opened in headless Chromium: a screenshot is
# taken and the colours of pixels inside known cells are checked (browser_view_check.py).
# Usage: browser_view_test.sh MORVIDAN MORVIDAN-PREVIEW [COPY.png]
# With COPY.png the screenshot is also kept there (docs/preview.png is made so).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/../testsupport/example_board.sh"
morvidan="$(realpath "$1")"
preview="$(realpath "$2")"
for tool in chromium python3; do
  if ! command -v "$tool" > /dev/null; then
    echo "SKIP: $tool is not installed (.ci/run installs it)"
    exit 77
  fi
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
example_board_after_calls "$work/board" "$morvidan"
"$preview" --html "$work/board/BULLETIN.BBS" > "$work/bulletin.html"

flags=(--headless --disable-gpu --disable-dev-shm-usage --disable-quic --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --user-data-dir="$work/profile"
  --hide-scrollbars --force-device-scale-factor=1 --window-size=800,420
  --screenshot="$work/screenshot.png")
# Chromium's sandbox cannot run as root.
if [ "$(id -u)" = 0 ]; then flags+=(--no-sandbox); fi
if ! timeout 120 chromium "${flags[@]}" "file://$work/bulletin.html" > "$work/chromium.log" 2>&1 \
  || [ ! -s "$work/screenshot.png" ]; then
  echo "FAIL: chromium made no screenshot"
  cat "$work/chromium.log"
  exit 1
fi
python3 "$here/browser_view_check.py" "$work/screenshot.png"
if [ $# -ge 3 ]; then cp "$work/screenshot.png" "$3"; fi
echo "PASS: the web page shows the bulletin's colours and rules"
