"""Checks the screenshots browser_view_test.sh made, and that the SVGs are well-formed XML: in
each graph the bars stand at their hour, day or node and are as high as their counts (20, 10
and 1 call: the whole plot, half of it, a twentieth), no bar stands elsewhere, nothing touches
the picture's edges and the title is there; the web page shows the three graphs whole and the
top callers' names; the previewed bulletin shows the hour graph's three bars in their places.

Usage: browser_view_check.py DIRECTORY  (exit status 0 when every check holds)"""

import os
import sys
import xml.etree.ElementTree as tree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testsupport"))
import png_pixels  # noqa: E402

CYAN = (0x55, 0xFF, 0xFF)
YELLOW = (0xFF, 0xFF, 0x55)
WHITE = (0xFF, 0xFF, 0xFF)
BLACK = (0, 0, 0)
# The plot's box in each graph's picture (720 by 320), and its bars' slots.
LEFT, RIGHT, TOP, BOTTOM = 72, 672, 48, 264
GRAPHS = {
    "hours.svg": (24, {3: 20, 14: 10, 22: 1}),
    "days.svg": (28, {27: 20, 19: 10, 0: 1}),
    "nodes.svg": (3, {0: 20, 1: 10, 2: 1}),
}
failures = []


def near(pixel, colour, tolerance=40):
    return all(abs(p - c) <= tolerance for p, c in zip(pixel, colour))


def cyan_rows(image, x, top):
    """The cyan rows of column x in the graph whose picture begins at row top."""
    return [y for y in range(max(top, 0), min(top + 320, image.height))
            if near(image.pixel(x, y), CYAN)]


def runs(values, gap=1):
    """Runs of values that follow one another (at most `gap` apart)."""
    found = []
    for value in values:
        if found and value - found[-1][1] <= gap:
            found[-1][1] = value
        else:
            found.append([value, value])
    return found


def check_graph(directory, name, slots, counts, left=0, top=0, image=None):
    image = image or png_pixels.read_png(os.path.join(directory, name + ".png"))
    slot = (RIGHT - LEFT) / slots
    most = max(counts.values())
    for index in range(slots):
        x = left + round(LEFT + slot * (index + 0.5))
        rows = cyan_rows(image, x, top)
        if index not in counts:
            if rows:
                failures.append("%s: a bar in slot %d" % (name, index))
            continue
        expected = (BOTTOM - TOP) * counts[index] / most
        if not rows:
            failures.append("%s: no bar in slot %d" % (name, index))
            continue
        height = rows[-1] - rows[0] + 1
        if abs(height - expected) > 2.5 or abs(rows[-1] - (top + BOTTOM - 1)) > 1.5:
            failures.append("%s: the bar of slot %d spans rows %d-%d, not %.1f rows up to %d"
                            % (name, index, rows[0], rows[-1], expected, top + BOTTOM - 1))
    return image


def check_picture(directory, name, slots, counts):
    image = check_graph(directory, name, slots, counts)
    if (image.width, image.height) != (720, 320):
        failures.append("%s: a screenshot of %dx%d" % (name, image.width, image.height))
        return
    edges = [(x, y) for x in range(image.width) for y in (0, 1, image.height - 2, image.height - 1)]
    edges += [(x, y) for y in range(image.height) for x in (0, 1, image.width - 2, image.width - 1)]
    touched = [point for point in edges if not near(image.pixel(*point), BLACK, 8)]
    if touched:
        failures.append("%s: drawn at the picture's edge, %s" % (name, touched[:3]))
    title = [x for x in range(image.width) for y in range(8, 36) if near(image.pixel(x, y), YELLOW)]
    if not title or min(title) < 100 or max(title) > 620:
        failures.append("%s: the title is not shown whole above the plot" % name)


def check_page(directory):
    image = png_pixels.read_png(os.path.join(directory, "stats.html.png"))
    column = [y for y in range(image.height)
              if any(near(image.pixel(x, y), CYAN) for x in range(0, image.width, 2))]
    # The bands of the graphs' bars, each as high as its tallest bar; the cyan of the text
    # above them is a band of one row of text.
    bands = [band for band in runs(column, gap=20) if band[1] - band[0] > 100]
    if len(bands) != 3:
        failures.append("stats.html: %d bands of bars, not the three graphs" % len(bands))
        return
    # The graphs stand at the page's padding (8 pixels), each band's foot the plot's floor.
    for (name, (slots, counts)), band in zip(GRAPHS.items(), bands):
        check_graph(directory, "stats.html: " + name, slots, counts, left=8,
                    top=band[1] + 1 - BOTTOM, image=image)
    if bands[-1][1] > image.height - 60:
        failures.append("stats.html: the last graph is cut off by the window")
    # The top callers above the graphs, the 30-character name whole: white reaching as far as
    # the 34th column of the 80-column screen, beyond 33 columns' width.
    white = [x for y in range(0, bands[0][0]) for x in range(image.width)
             if near(image.pixel(x, y), WHITE, 60)]
    screen_width = 80 * 9.6
    if not white or max(white) < 8 + 33 * screen_width / 80:
        failures.append("stats.html: the top callers' names are not shown whole")


def check_previewed_bulletin(directory):
    image = png_pixels.read_png(os.path.join(directory, "bulletin.html.png"))
    rows = [y for y in range(image.height)
            if any(near(image.pixel(x, y), CYAN) for x in range(0, image.width, 2))]
    bands = runs(rows, gap=4)
    if not bands:
        failures.append("bulletin.html: no bars")
        return
    # The hour graph's bars are the tallest band, ten rows of the screen: three runs of
    # columns, hours 3, 14 and 22, as far apart as 11 hours and 8.
    band = max(bands, key=lambda band: band[1] - band[0])
    columns = [x for x in range(image.width)
               if any(near(image.pixel(x, y), CYAN) for y in range(band[0], band[1] + 1))]
    bars = runs(columns, gap=2)
    if len(bars) != 3:
        failures.append("bulletin.html: %d bars in the hour graph, not 3" % len(bars))
        return
    centres = [(start + end) / 2 for start, end in bars]
    ratio = (centres[1] - centres[0]) / (centres[2] - centres[1])
    if abs(ratio - 11 / 8) > 0.05:
        failures.append("bulletin.html: the bars are not at hours 3, 14 and 22: %s" % centres)


def main():
    directory = sys.argv[1]
    for name in GRAPHS:
        try:
            root = tree.parse(os.path.join(directory, name)).getroot()
            if root.tag != "{http://www.w3.org/2000/svg}svg":
                failures.append("%s: the root is %s" % (name, root.tag))
        except tree.ParseError as error:
            failures.append("%s: no well-formed XML: %s" % (name, error))
    for name, (slots, counts) in GRAPHS.items():
        check_picture(directory, name, slots, counts)
    check_page(directory)
    check_previewed_bulletin(directory)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
