#!/usr/bin/env python3
"""Runs the programs of two builds (x86-64 and arm64) on the same boards, one build after the
other in the same directory, and fails unless both wrote the same bytes: every file of the board,
every program's standard output and error, and its exit status.

    python3 tools/same_output_test.py FIRST_BUILD SECOND_BUILD

The boards: the example board through two calls, a run with nothing new, the checker, the
preview's views, the feed and the statistics; and each regression input of the fuzzers, as the board's files.
What differs between two runs by nature is replaced by a mark in both, once it is seen to have
its one form: the time of day in error-log lines, the feed's dates, its calls' random ids and
the inode numbers of the files it read (each board is made anew).
"""

import concurrent.futures
import datetime
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = pathlib.Path(__file__).resolve().parent.parent
EXAMPLE = SOURCE / "example" / "board"
CORPUS = SOURCE / "fuzz" / "corpus"
SEPARATOR = b"~~~~~"  # between the files of one input of the run fuzzer
RUN_FILES = ["NODE1.CFG", "NODE1.POS", "CALLERS.LOG", "MORVIDAN.DAT"]
TODAY = datetime.date.today().isoformat()

PROGRAMS = {
    "morvidan": "morvidan",
    "morvidan-check": "morvidan-check",
    "morvidan-preview": "preview/morvidan-preview",
    "morvidan-feed": "morvidan-feed",
    "morvidan-stats": "morvidan-stats",
}

# Each mark stands for one form only, so a difference in how a time is written still shows.
VARYING = [
    (re.compile(rb" at [0-2]\d:[0-5]\d:[0-5]\d  [01]\d-[0-3]\d-\d{4}"), b" at <time of the run>"),
    (re.compile(rb"\d{4}-[01]\d-[0-3]\dT[0-2]\d:[0-5]\d:[0-5]\d[+-][0-2]\d:[0-5]\d"), b"<date>"),
    (re.compile(rb"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"), b"<id>"),
    (re.compile(rb'"inode":\d+'), b'"inode":<inode>'),
]


def steady(data):
    for pattern, mark in VARYING:
        data = pattern.sub(mark, data)
    return data


def example_board(board):
    shutil.copytree(EXAMPLE, board, dirs_exist_ok=True)


EXAMPLE_COMMANDS = [
    ["morvidan", "NODE1.CFG"],
    ["morvidan", "NODE2.CFG"],
    ["morvidan", "NODE1.CFG"],  # nothing new: logged
    ["morvidan-check", "NODE1.CFG"],
    ["morvidan-check", "NODE2.CFG"],
    ["morvidan-check", "--explain", "1.err"],
    ["morvidan-preview", "--text", "BULLETIN.BBS"],
    ["morvidan-preview", "--html", "BULLETIN.BBS"],
    ["morvidan-preview", "--color=always", "BULLETIN.BBS"],
    ["morvidan-feed", "record", "NODE1.CFG", "NODE2.CFG"],
    ["morvidan-feed", "json"],
    ["morvidan-feed", "atom", "--url", "https://board.example/"],
    ["morvidan-feed", "html"],
    # The last day counted, the same for both builds even when a run passes midnight.
    ["morvidan-stats", "--date", TODAY],
    ["morvidan-stats", "--date", TODAY, "--svg", "hours"],
    ["morvidan-stats", "--date", TODAY, "--html"],
    ["morvidan-stats", "--date", TODAY, "--journal", "NO-JOURNAL", "NODE1.CFG", "NODE2.CFG"],
]


def run_input(data):
    """The run fuzzer's input as the board's files, and its command tail."""
    parts = data.split(SEPARATOR)

    def board(path):
        for name, text in zip(RUN_FILES, parts):
            (path / name).write_bytes(text)

    tail = parts[4] if len(parts) > 4 else b"node1.cfg"
    # The fault plan (a sixth part) is for the in-memory host only.
    command = ["morvidan", tail] if tail else ["morvidan"]
    return board, [command, ["morvidan-check", "NODE1.CFG"], command,
                   ["morvidan-preview", "--text", "--config", "NODE1.CFG"]]


def replacing(name, data):
    """The example board with one file replaced by a fuzzer's input, run on node 1."""

    def board(path):
        example_board(path)
        (path / name).write_bytes(data)
        if name == "NODE1.LOG":
            (path / "NODE1.POS").write_bytes(b" 0 \r\n")

    return board, [["morvidan", "NODE1.CFG"], ["morvidan", "NODE1.CFG"],
                   ["morvidan-check", "NODE1.CFG"],
                   ["morvidan-preview", "--text", "BULLETIN.BBS"]]


def cases():
    yield "example board", example_board, EXAMPLE_COMMANDS
    for path in sorted((CORPUS / "run").iterdir()):
        yield ("run input " + path.name, *run_input(path.read_bytes()))
    for path in sorted((CORPUS / "line").iterdir()):
        yield ("line input " + path.name + " as the caller log",
               *replacing("NODE1.LOG", path.read_bytes()))
    for path in sorted((CORPUS / "reader").iterdir()):
        for name in ("MORVIDAN.DAT", "NODE1.CFG"):
            yield ("reader input " + path.name + " as " + name,
                   *replacing(name, path.read_bytes()))


def outcome(build, board, set_up, commands):
    """What the build's programs write on a fresh board: each file, each command's output."""
    shutil.rmtree(board, ignore_errors=True)
    board.mkdir()
    set_up(board)
    seen = {}
    for number, command in enumerate(commands):
        program = str(build / PROGRAMS[command[0]])
        # A new session, away from any terminal: the program clears the terminal's screen.
        done = subprocess.run([program, *command[1:]], cwd=board, stdin=subprocess.DEVNULL,
                              capture_output=True, start_new_session=True, timeout=120)
        key = "command %d (%s)" % (number + 1, " ".join(map(str, command)))
        seen[key + " stdout"] = steady(done.stdout)
        seen[key + " stderr"] = steady(done.stderr)
        seen[key + " status"] = str(done.returncode).encode()
    for path in sorted(board.rglob("*")):
        if path.is_file():
            seen["file " + str(path.relative_to(board))] = steady(path.read_bytes())
    return seen


def first_difference(first, second):
    for key in sorted(set(first) | set(second)):
        a, b = first.get(key), second.get(key)
        if a != b:
            return "%s:\n  first:  %r\n  second: %r" % (key, (a or b"")[:400], (b or b"")[:400])
    return None


def compare(first, second, board, case):
    """The first difference between the two builds on one board, or None."""
    name, set_up, commands = case
    difference = first_difference(outcome(first, board, set_up, commands),
                                  outcome(second, board, set_up, commands))
    return name, difference


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: same_output_test.py FIRST_BUILD SECOND_BUILD")
    first, second = (pathlib.Path(arg).resolve() for arg in sys.argv[1:])
    all_cases = list(cases())
    with tempfile.TemporaryDirectory() as scratch:
        # Each board its own directory, the same for both builds (it shows in messages). The
        # boards run side by side: a run on a store it cannot read waits out its retries, some
        # 25 seconds, asleep.
        boards = [pathlib.Path(scratch) / str(number) / "board" for number in range(len(all_cases))]
        for board in boards:
            board.parent.mkdir()
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(all_cases)) as pool:
            results = list(pool.map(lambda pair: compare(first, second, *pair),
                                    zip(boards, all_cases)))
    failures = [(name, difference) for name, difference in results if difference]
    for name, difference in failures:
        print("DIFFERENT  %s\n%s" % (name, difference))
    print("same_output_test: %d boards, %d the same, %d different (%s beside %s)"
          % (len(results), len(results) - len(failures), len(failures), first, second))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
