"""Checks what tmux shows of a statistics bulletin (`tmux capture-pane -e -p`) of 20 calls at
03:xx, 10 at 14:xx and 1 at 22:xx: the hour graph's blocks stand in the columns of their
hours, as high as their counts (full, half, half a row), in light cyan, and nowhere else.

Usage: terminal_bars_check.py [--no-colour] CAPTURE  (exit status 0 when every check holds);
--no-colour for the preview's --text view, which has none."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "preview"))
from terminal_view_check import screen_of, text_of  # noqa: E402  the preview's reader of panes

LIGHT_CYAN = 11
FULL, LOWER_HALF = "\u2588", "\u2584"
# Half rows of each hour's bar out of the graph's 20: 20 calls are the top.
EXPECTED = {3: 20, 14: 10, 22: 1}


def main():
    colour = sys.argv[1] != "--no-colour"
    with open(sys.argv[-1], encoding="utf-8") as source:
        screen = screen_of(source.read())
    failures = []
    titles = [row for row in range(len(screen)) if "CALLS BY HOUR OF THE DAY" in text_of(screen, row)]
    if len(titles) != 1:
        print("FAIL: the hour graph's title is not shown once")
        return 1
    bars = range(titles[0] + 2, titles[0] + 12)
    if not text_of(screen, titles[0] + 2).startswith("    20\u2502"):
        failures.append("the top of the axis does not say 20: %r" % text_of(screen, titles[0] + 2))
    labels = text_of(screen, titles[0] + 13)
    for hour in range(24):
        column = 7 + 3 * hour
        if labels[column:column + 2] != "%02d" % hour:
            failures.append("hour %02d is not labelled under its bar: %r" % (hour, labels))
        for offset in (0, 1):
            halves = 0
            for row in bars:
                cells = screen[row]
                cell = cells[column + offset] if column + offset < len(cells) else None
                if cell is None or cell.glyph == " ":
                    continue
                if cell.glyph not in (FULL, LOWER_HALF) or (colour and cell.foreground != LIGHT_CYAN):
                    failures.append("row %d, column %d: %r in colour %s" % (
                        row + 1, column + offset + 1, cell.glyph, cell.foreground))
                halves += 2 if cell.glyph == FULL else 1
            if halves != EXPECTED.get(hour, 0):
                failures.append("hour %02d: %d half rows, not %d" % (
                    hour, halves, EXPECTED.get(hour, 0)))
        gap = 7 + 3 * hour + 2
        for row in bars:
            cells = screen[row]
            if gap < len(cells) and cells[gap].glyph != " ":
                failures.append("row %d: a block between the bars, column %d" % (row + 1, gap + 1))
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
