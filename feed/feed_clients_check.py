"""Checks the three views as their clients read them, against the journal they came from.

Usage: feed_clients_check.py WORK SCHEMA JOURNAL, WORK holding callers.json, all.json,
callers.atom, dom.html (Chromium's document) and screenshot.png."""

import calendar
import datetime
import html.parser
import json
import os
import sys

import feedparser
import jsonschema

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "testsupport"))
import png_pixels  # noqa: E402

work, schema_path, journal_path = sys.argv[1:4]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


# The code page's glyphs for the bytes the hostile names hold, as the screen shows them.
SHOWN = {
    "CTRL \x01\x07\x1b[2J": "CTRL \u263a\u2022\u2190[2J",
    "\xb0\xb1\xb2\xdb ART \xc9\xcd\xbb": "\u2591\u2592\u2593\u2588 ART \u2554\u2550\u2557",
}
EXPECTED = ["SUSAN QUINN", "\u2591\u2592\u2593\u2588 ART \u2554\u2550\u2557",
            "CTRL \u263a\u2022\u2190[2J", "A&B <!-- ]]> 'Q'", '"},{"x":',
            "</title><script>x</script>", "JOHN DOE"]

journal = [json.loads(line) for line in open(journal_path, encoding="utf-8")]
recorded = {entry["id"]: entry for entry in journal}
check(len(journal) == 9, "the journal holds %d calls, not 9" % len(journal))

# JSON: valid by its schema, formats included, the names as text, the sysop left out.
document = json.load(open(os.path.join(work, "callers.json"), encoding="utf-8"))
schema = json.load(open(schema_path, encoding="utf-8"))
validator = jsonschema.Draft202012Validator(schema, format_checker=jsonschema.FormatChecker())
for error in validator.iter_errors(document):
    failures.append("json: %s at %s" % (error.message, list(error.path)))
check([c["name"] for c in document["callers"]] == EXPECTED,
      "json names %r" % [c["name"] for c in document["callers"]])
check(document["board"]["name"] == "Frog's Pond", "json board %r" % document["board"])
for caller in document["callers"]:
    check(recorded.get(caller["id"], {}).get("time") == caller["time"],
          "json caller %s not as recorded" % caller["id"])
everyone = json.load(open(os.path.join(work, "all.json"), encoding="utf-8"))
names = [c["name"] for c in everyone["callers"]]
check(sorted(names) == sorted(EXPECTED + ["SYSOP", "Sysop"]), "json without --hide: %r" % names)
for error in validator.iter_errors(everyone):
    failures.append("json without --hide: %s" % error.message)

# Atom: no error flag, one entry a call, ids and dates as recorded.
feed = feedparser.parse(os.path.join(work, "callers.atom"))
check(not feed.bozo, "feedparser flags the feed: %r" % feed.get("bozo_exception"))
check(feed.version == "atom10", "feedparser reads version %r" % feed.version)
check(feed.feed.get("title") == "Callers of Frog's Pond", "feed title %r" % feed.feed.get("title"))
titles = [entry.title for entry in feed.entries]
check(titles == [name + " on node 1" for name in EXPECTED], "atom titles %r" % titles)
for entry in feed.entries:
    identifier = entry.id.removeprefix("urn:uuid:")
    check(identifier in recorded, "atom id %s is no journal id" % entry.id)
    when = datetime.datetime.fromisoformat(recorded.get(identifier, {}).get("time", "1970-01-01"))
    expected = calendar.timegm(when.utctimetuple()) if when.tzinfo else None
    check(calendar.timegm(entry.published_parsed) == expected,
          "atom %s published %r, recorded %s" % (entry.id, entry.published, when))


# HTML: the document Chromium built; each call's row holds its name as text, no script ran.
class Rows(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.rows = []
        self.scripts = 0
        self.depth = 0

    def handle_starttag(self, tag, attrs):
        if tag == "script":
            self.scripts += 1
        if tag == "div" and ("class", "call") in attrs:
            self.rows.append("")
            self.depth = 1
        elif tag == "div" and self.depth:
            self.depth += 1

    def handle_endtag(self, tag):
        if tag == "div" and self.depth:
            self.depth -= 1

    def handle_data(self, data):
        if self.depth:
            self.rows[-1] += data


rows = Rows()
rows.feed(open(os.path.join(work, "dom.html"), encoding="utf-8").read())
check(rows.scripts == 0, "the page holds %d script elements" % rows.scripts)
check(len(rows.rows) == len(EXPECTED), "the page shows %d calls" % len(rows.rows))
for row, name in zip(rows.rows, EXPECTED):
    check(name in row, "page row %r lacks %r" % (row, name))

# The screenshot: one row a call, each with its date light cyan, its times yellow and its
# name white, rows 18 pixels high under the title row.
CYAN, YELLOW, WHITE = (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)
image = png_pixels.read_png(os.path.join(work, "screenshot.png"))


def near(pixel, colour):
    return all(abs(p - c) <= 40 for p, c in zip(pixel, colour))


def columns_with(colour, top):
    return [x for x in range(image.width)
            if any(near(image.pixel(x, y), colour) for y in range(top + 2, top + 16))]


first = columns_with(CYAN, 8 + 18)
check(first, "no light cyan date in the first call's row")
if first:
    cell = (max(first) - min(first) + 2) / 10.0  # the date's ten characters
    for index in range(len(EXPECTED) + 1):
        top = 8 + 18 * (index + 1)
        cyan = columns_with(CYAN, top)
        if index == len(EXPECTED):
            check(not cyan, "a row below the last call")
            continue
        yellow = columns_with(YELLOW, top)
        white = columns_with(WHITE, top)
        check(cyan and max(cyan) < 8 + 11 * cell, "row %d: no date at the left" % index)
        check(any(8 + 11 * cell <= x < 8 + 16 * cell for x in yellow),
              "row %d: no yellow log-on time" % index)
        check(any(8 + 17 * cell <= x < 8 + 47 * cell for x in white),
              "row %d: no white name" % index)

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print("PASS: json valid by its schema, atom read by feedparser, the page shown by Chromium, "
      "%d calls with their names as text, the sysop's hidden" % len(EXPECTED))
