"""Checks the screenshot of the example bulletin's web page, as a person would look at it:
the title MORVIDAN yellow on red, a caller's name white on black, a comment light green, and
the rules above and below the column titles each one continuous line.

Usage: browser_view_check.py SCREENSHOT.png  (exit status 0 when every check holds)"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testsupport"))
import png_pixels  # noqa: E402

BLACK = (0x00, 0x00, 0x00)
RED = (0xAA, 0x00, 0x00)
YELLOW = (0xFF, 0xFF, 0x55)
WHITE = (0xFF, 0xFF, 0xFF)
LIGHT_GREEN = (0x55, 0xFF, 0x55)
LIGHT_RED = (0xFF, 0x55, 0x55)
# How far a smoothed pixel may lie from the straight mix of its cell's two colours.
MIX_TOLERANCE = 14

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def is_mix(pixel, background, foreground):
    """Whether pixel is background blended with foreground (font smoothing), by some share."""
    spans = [f - b for b, f in zip(background, foreground)]
    widest = max(range(3), key=lambda i: abs(spans[i]))
    share = (pixel[widest] - background[widest]) / spans[widest]
    share = min(max(share, 0.0), 1.0)
    return all(abs(p - (b + share * s)) <= MIX_TOLERANCE
               for p, b, s in zip(pixel, background, spans))


class Grid:
    """The screen's cells on the screenshot, found from the title's red cells: row 6, columns
    28 to 35 (counted from 1)."""

    def __init__(self, image):
        self.image = image
        reds = [(x, y) for y in range(image.height) for x in range(image.width)
                if image.pixel(x, y) == RED]
        if not reds:
            raise SystemExit("FAIL: no red title cells on the screenshot")
        left = min(x for x, _ in reds)
        right = max(x for x, _ in reds) + 1
        top = min(y for _, y in reds)
        bottom = max(y for _, y in reds) + 1
        self.width = (right - left) / 8.0
        self.height = bottom - top
        self.left = left - 27 * self.width
        self.top = top - 5 * self.height
        check(self.height == 18, "title row is %d pixels high, not 18" % self.height)
        check(8.0 <= self.width <= 11.0, "a cell is %.2f pixels wide" % self.width)
        check(abs(self.left - 8) <= 1 and abs(self.top - 8) <= 1,
              "screen starts at (%.1f, %.1f), not at the page's 8-pixel margin"
              % (self.left, self.top))

    def pixels(self, column, row):
        """The pixels well inside the cell at 0-based column and row."""
        x0 = int(round(self.left + column * self.width)) + 1
        x1 = int(round(self.left + (column + 1) * self.width)) - 1
        y0 = int(self.top + row * self.height) + 1
        y1 = int(self.top + (row + 1) * self.height) - 1
        if x0 < 0 or y0 < 0 or x1 > self.image.width or y1 > self.image.height:
            check(False, "cell at column %d, row %d lies outside the screenshot"
                  % (column + 1, row + 1))
            return []
        return [self.image.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)]


def check_cells(grid, row, first, last, background, foreground, what):
    """Cells first..last (0-based) of row hold the foreground drawn on the background."""
    seen_foreground = False
    for column in range(first, last + 1):
        for pixel in grid.pixels(column, row):
            if not is_mix(pixel, background, foreground):
                check(False, "%s: column %d holds %s, no mix of %s and %s"
                      % (what, column + 1, pixel, background, foreground))
                return
            seen_foreground |= all(abs(p - f) <= 8 for p, f in zip(pixel, foreground))
    check(seen_foreground, "%s: no pixel in the colour %s" % (what, foreground))


def check_blank(grid, row, first, last, colour, what):
    """Cells first..last (0-based) of row are all of one colour."""
    for column in range(first, last + 1):
        odd = [p for p in grid.pixels(column, row) if p != colour]
        if odd:
            check(False, "%s: column %d holds %s, not only %s" % (what, column + 1, odd[0], colour))
            return


def check_rule(grid, row, what):
    """Row holds a line of LIGHT_RED across its first 70 columns, without a gap."""
    x0 = int(round(grid.left)) + 1
    x1 = min(int(round(grid.left + 70 * grid.width)) - 1, grid.image.width)
    y0 = int(grid.top + row * grid.height)
    for y in range(y0, y0 + grid.height):
        line = [grid.image.pixel(x, y) for x in range(x0, x1)]
        # Where two glyphs meet, smoothing may dim a pixel a little; a gap would be dark.
        if all(is_mix(p, BLACK, LIGHT_RED) and p[0] >= 0xC0 for p in line):
            return
    check(False, "%s: no pixel row of light red runs unbroken across the 70 columns" % what)


def main():
    grid = Grid(png_pixels.read_png(sys.argv[1]))
    check_cells(grid, 5, 27, 34, RED, YELLOW, "title MORVIDAN")
    check_blank(grid, 5, 20, 26, BLACK, "blanks before the title")
    check_rule(grid, 6, "rule above the column titles")
    check_rule(grid, 8, "rule below the column titles")
    check_blank(grid, 6, 71, 79, BLACK, "right of the upper rule")
    check_cells(grid, 9, 6, 16, BLACK, WHITE, "first caller's name")
    check_cells(grid, 9, 42, 61, BLACK, LIGHT_GREEN, "first caller's comment")
    check_cells(grid, 9, 0, 4, BLACK, YELLOW, "first caller's on-time")
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
