#!/bin/bash
# Every test docs/design.md names (a `Suite.Name` in backquotes, its suite ending in Test) is one
# the suite registers, so that each behaviour the note keeps on purpose points at a test that
# pins it, also after tests are renamed or moved.
#
#   tools/design_note_test.sh SOURCE_DIR BUILD_DIR [CTEST]
set -euo pipefail
source_dir="$1"
build_dir="$2"
ctest="${3:-ctest}"
note="$source_dir/docs/design.md"

named="$(grep -o '`[A-Za-z0-9_/]*Test\.[A-Za-z0-9_/]*`' "$note" | tr -d '`' | sort -u)"
[ -n "$named" ] || { echo "design_note_test: $note names no test" >&2; exit 1; }
listed="$("$ctest" --test-dir "$build_dir" -N | sed -n 's/^ *Test *#[0-9]*: \([^ ]*\).*/\1/p' |
  sort -u)"
missing="$(comm -23 <(echo "$named") <(echo "$listed"))"
if [ -n "$missing" ]; then
  echo "design_note_test: $note names tests the suite does not have:" >&2
  echo "$missing" >&2
  exit 1
fi
