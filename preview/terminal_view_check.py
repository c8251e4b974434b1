"""Checks what tmux shows of the example board's bulletin (`tmux capture-pane -e -p`), as a
person would look at it: the greeting, the MORVIDAN title, the rules, the column titles and
the ten callers, each in the board's colour at its column.

Usage: terminal_view_check.py CAPTURE  (exit status 0 when every check holds)"""

import re
import sys

# The board's colours by number, as the checks name them.
BLACK, RED, LIGHT_GREY = 0, 4, 7
LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED, YELLOW, WHITE = 10, 11, 12, 14, 15
# The board's colour of each standard terminal colour 0-7.
BOARD_OF_TERMINAL = [0, 4, 2, 6, 1, 5, 3, 7]

# After node 1's and node 2's calls: on-time, name, off-time, comment, node, newest first.
CALLERS = [
    ("14:10", "SUSAN QUINN", "14:40", "Uploaded new files!!", "2"),
    ("14:02", "JOHN DOE", "14:31", "", "1"),
    ("13:40", "ALICE MARTIN", "13:58", "", "2"),
    ("12:15", "BOB KRAMER", "12:44", "Uploaded new files!!", "1"),
    ("11:02", "CAROL WEBB", "11:20", "Welcome new user", "2"),
    ("10:30", "DAVE OKAFOR", "10:41", "", "1"),
    ("09:12", "ERIN WALSH", "09:50", "", "2"),
    ("08:05", "FRANK MOLINA", "08:33", "", "1"),
    ("07:44", "GRACE LIU", "07:51", "", "2"),
    ("01:30", "HENRY PARK", "02:12", "Uploaded new files!!", "1"),
]

failures = []


class Cell:
    def __init__(self, glyph, foreground, background, reverse):
        self.glyph = glyph
        self.foreground = foreground
        self.background = background
        self.reverse = reverse


def apply_sgr(state, parameters):
    codes = [int(p) if p else 0 for p in parameters.split(";")] if parameters else [0]
    i = 0
    while i < len(codes):
        code = codes[i]
        if code == 0:
            state.update(foreground=None, background=None, bold=False, reverse=False)
        elif code == 1:
            state["bold"] = True
        elif code == 22:
            state["bold"] = False
        elif code == 7:
            state["reverse"] = True
        elif code == 27:
            state["reverse"] = False
        elif 30 <= code <= 37:
            state["foreground"] = BOARD_OF_TERMINAL[code - 30]
        elif 90 <= code <= 97:
            state["foreground"] = BOARD_OF_TERMINAL[code - 90] + 8
        elif 40 <= code <= 47:
            state["background"] = BOARD_OF_TERMINAL[code - 40]
        elif 100 <= code <= 107:
            state["background"] = BOARD_OF_TERMINAL[code - 100] + 8
        elif code == 39:
            state["foreground"] = None
        elif code == 49:
            state["background"] = None
        elif code in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
            number = codes[i + 2]
            colour = BOARD_OF_TERMINAL[number & 7] + (8 if number >= 8 else 0)
            state["foreground" if code == 38 else "background"] = colour
            i += 2
        i += 1


def screen_of(capture):
    """The pane as rows of Cells; colours None where the terminal's default stands."""
    state = {"foreground": None, "background": None, "bold": False, "reverse": False}
    rows = []
    for line in capture.split("\n"):
        row = []
        for token in re.finditer(r"\x1b\[([0-9;]*)m|\x1b[^m]*?[A-Za-z]|(.)", line):
            if token.group(2) is not None:
                foreground = state["foreground"]
                if state["bold"] and foreground is not None and foreground < 8:
                    foreground += 8
                row.append(Cell(token.group(2), foreground, state["background"],
                                state["reverse"]))
            elif token.group(0).endswith("m"):
                apply_sgr(state, token.group(1))
        rows.append(row)
    return rows


def text_of(screen, row):
    return "".join(cell.glyph for cell in screen[row]) if row < len(screen) else ""


def expect(screen, row, column, text, foreground, background=BLACK):
    """Row (0-based) shows text from column (0-based) in the given colours."""
    shown = text_of(screen, row)
    if shown[column:column + len(text)] != text:
        failures.append("row %d: %r not at column %d of %r" % (row + 1, text, column + 1, shown))
        return
    for offset, glyph in enumerate(text):
        cell = screen[row][column + offset]
        if (cell.foreground, cell.background) != (foreground, background):
            failures.append("row %d, column %d (%r): colours %s on %s, not %s on %s"
                            % (row + 1, column + offset + 1, glyph, cell.foreground,
                               cell.background, foreground, background))
            return


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        screen = screen_of(source.read())
    expect(screen, 0, 12, "Welcome ", YELLOW)
    expect(screen, 0, 20, "[USER]", LIGHT_RED)
    expect(screen, 0, 26, " !!!", YELLOW)
    expect(screen, 2, 5, "Why not make a friend? ", LIGHT_CYAN)
    # @PREVON@: the newest caller in the board's store.
    expect(screen, 2, 28, "SUSAN QUINN", WHITE)
    expect(screen, 2, 39, " was the", LIGHT_CYAN)
    expect(screen, 3, 6, "last caller. Write them a note and say Hi !!!", LIGHT_CYAN)
    expect(screen, 5, 27, "MORVIDAN", YELLOW, RED)
    for row in (6, 8):
        expect(screen, row, 0, "\u2500" * 70, LIGHT_RED)
        if len(text_of(screen, row).rstrip()) != 70:
            failures.append("row %d: the rule is not 70 columns long" % (row + 1))
    for column, title in ((2, "ON"), (18, "NAME"), (37, "OFF"), (49, "COMMENTS")):
        expect(screen, 7, column, title, LIGHT_RED)
    for index, (on, name, off, comment, node) in enumerate(CALLERS):
        row = 9 + index
        expect(screen, row, 0, on, YELLOW)
        expect(screen, row, 6, name.ljust(30), WHITE)
        expect(screen, row, 36, off, YELLOW)
        expect(screen, row, 42, comment.ljust(20), LIGHT_GREEN)
        expect(screen, row, 62, " node " + node, LIGHT_RED)
    prompt = text_of(screen, 20)
    if "press a key" not in prompt.lower() or not all(c.reverse for c in screen[20]):
        failures.append("row 21: no pause prompt in reverse video: %r" % prompt)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
