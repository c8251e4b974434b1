#!/usr/bin/env python3
"""A seeded random driver of the real morvidan-watch.

Several nodes of a copy of the example board receive calls as a board writes them: whole
lines or pieces of 1 to 16 bytes, the separator and the READY line that follow a call written
apart, dropped calls, illegal log-ins, 0x1A marks, while the watcher is stopped (SIGSTOP and
SIGCONT) or killed (SIGKILL) and started again. A second copy of the board receives the same
bytes, and the real morvidan is run there by hand after each call, as a board that starts it
itself would. Each node's history must then be the same on both copies.

Usage: watch_driver_test.py MORVIDAN MORVIDAN-WATCH SCENARIO [--seeds 1,2,3] [--verbose]
       watch_driver_test.py MORVIDAN MORVIDAN-WATCH claim-wait
A failure names its seed; --seeds N runs that one again. Exit status 0 passed, 1 failed,
2 bad usage, 77 skipped (--pending REASON: the scenario waits for a change to the watcher).
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLE_BOARD = os.path.join(SOURCE_ROOT, "example", "board")
NODES = 4
SEPARATOR = b"-" * 70 + b"\r\n"
MARK = b"\x1a"
# The watcher's settling time where it has one; the writes of one call come far closer
# together than this, so that the call's end is never taken from a pause inside it.
SETTLE = 0.5
# A call must be taken within this long once the watcher is there; generous for a loaded machine.
TAKEN_WITHIN = 20.0
ALL_TAKEN_WITHIN = 40.0

FIRST_NAMES = ["ANN", "BEN", "CARA", "DAN", "EDNA", "FINN", "GWEN", "HANK", "IDA", "JAY",
               "KIM", "LEO", "MAE", "NED", "OLGA", "PAT", "QUIN", "ROSA", "SAM", "TESS"]
LAST_NAMES = ["ADLER", "BROOK", "CHEN", "DUVAL", "EVANS", "FOX", "GRAY", "HOLT", "IBSEN",
              "JONES", "KEMP", "LUND", "MOSS", "NASH", "ORTIZ", "PIKE", "QUAY", "REED"]

# What each scenario puts into the calls. modes: how a call's lines are written; kinds: the
# calls' kinds with their weights; tail: the share of calls the board follows with a
# separator and its READY line (all dropped calls); apart: the share of those two lines written apart; marks: the
# share of calls followed by a 0x1A byte; stops, kills: how often the watcher is stopped or
# killed during the calls.
SCENARIOS = {
    "whole": dict(modes=["whole", "lines"], kinds={"normal": 1}, tail=0.7, apart=0, marks=0,
                  stops=0, kills=0, calls=6),
    "pieces": dict(modes=["pieces", "pieces", "lines"], kinds={"normal": 1}, tail=0.7, apart=0,
                   marks=0, stops=0, kills=0, calls=6),
    "apart": dict(modes=["whole", "lines"], kinds={"normal": 3, "illegal": 1}, tail=1, apart=1,
                  marks=0, stops=0, kills=0, calls=6),
    "dropped": dict(modes=["whole", "lines"], kinds={"normal": 1, "dropped": 1}, tail=1, apart=0,
                    marks=0, stops=0, kills=0, calls=6),
    "illegal": dict(modes=["whole", "lines"], kinds={"normal": 2, "illegal": 1}, tail=0.7,
                    apart=0, marks=0, stops=0, kills=0, calls=6),
    "marks": dict(modes=["whole", "lines"], kinds={"normal": 1}, tail=0.7, apart=0, marks=0.3,
                  stops=0, kills=0, calls=7),
    "stop": dict(modes=["whole", "lines"], kinds={"normal": 1}, tail=0.7, apart=0, marks=0,
                 stops=2, kills=0, calls=10),
    "kill": dict(modes=["whole", "lines"], kinds={"normal": 1}, tail=0.7, apart=0, marks=0,
                 stops=0, kills=2, calls=10),
    "mixed": dict(modes=["whole", "lines", "pieces"],
                  kinds={"normal": 6, "dropped": 2, "illegal": 1}, tail=0.7, apart=0.5,
                  marks=0.15, stops=1, kills=1, calls=10),
}


class Call:
    """One call on one node: its writes (pause before, bytes) and what it is."""

    def __init__(self, node, number, kind, name, mode):
        self.node, self.number, self.kind, self.name, self.mode = node, number, kind, name, mode
        self.writes = []
        self.tail = ""
        self.mark = ""
        self.start = 0  # the log's length before the call

    def data(self):
        return b"".join(chunk for _, chunk in self.writes)

    def describe(self):
        extras = [text for text in (self.tail, self.mark) if text]
        return f"call {self.number} {self.kind} {self.name!r}, {self.mode}" + "".join(
            ", " + text for text in extras)


def clock_text(minute):
    return f"{minute // 60 % 24:02d}:{minute % 60:02d}".encode()


def call_lines(rng, kind, name, node, minute):
    """The lines a board writes for one call, CR LF ended."""
    on = clock_text(minute)
    label = f"[{node}]".encode()
    if kind == "illegal":
        return [SEPARATOR, on + b" " + name + b" ILLEGAL LOGIN ATTEMPT " + label + b"\r\n"]
    new_user = rng.random() < 0.2
    caller = on + b" " + name + b" " + (b"[NEWUSER] " if new_user else b"") + label + b" " + \
        rng.choice([b"2400", b"9600", b"14400"]) + b" bps\r\n"
    lines = [SEPARATOR, caller]
    for step in range(rng.randint(0, 3)):
        at = clock_text(minute + step + 1)
        if rng.random() < 0.3:
            lines.append(at + b" " + name + b" UPLOAD GAME%d.ZIP 88k\r\n" % rng.randint(1, 99))
        else:
            lines.append(at + b" " + name + b" read message %d in MAIN\r\n" % rng.randint(1, 400))
    off = clock_text(minute + 5)
    if kind == "dropped":
        lines.append(off + b" " + name + b" LOST CARRIER\r\n")
    else:
        lines.append(off + b" Time Logged: %d\r\n" % rng.randint(1, 60))
    return lines


def pieces(rng, line):
    """The line cut into pieces of 1 to 16 bytes."""
    cut, at = [], 0
    while at < len(line):
        size = rng.randint(1, 16)
        cut.append(line[at:at + size])
        at += size
    return cut


def joined(writes):
    """The writes with a write that follows without a pause made part of the one before."""
    out = []
    for gap, chunk in writes:
        if out and not gap:
            out[-1] = (out[-1][0], out[-1][1] + chunk)
        else:
            out.append((gap, chunk))
    return out


def plan_calls(rng, settings, names):
    """Every node's calls, all drawn from `rng`."""
    kinds = list(settings["kinds"])
    weights = [settings["kinds"][kind] for kind in kinds]
    plan = {}
    for node in range(1, NODES + 1):
        minute = 15 * 60 + node * 7
        calls = []
        for number in range(1, settings["calls"] + 1):
            kind = rng.choices(kinds, weights)[0]
            call = Call(node, number, kind, names.pop(), rng.choice(settings["modes"]))
            lines = call_lines(rng, kind, call.name.encode(), node, minute)
            minute += 11
            if call.mode == "whole":
                call.writes.append((0, b"".join(lines)))
            else:
                for line in lines:
                    for piece in (pieces(rng, line) if call.mode == "pieces" else [line]):
                        gap = rng.uniform(0, 0.002 if call.mode == "pieces" else 0.003)
                        call.writes.append((gap, piece))
            # The mark comes with the call's last line, or behind the READY line, there also in
            # a write of its own. (A run between the log-off line and a mark behind it would
            # be sound, but a mark that a READY line follows then loses the next call.)
            marked = rng.random() < settings["marks"]
            mark_early = marked and rng.random() < 0.5
            mark_gap = rng.choice([0, rng.uniform(0.0002, 0.005)])
            if mark_early:
                call.writes.append((0, MARK))
                call.mark = "0x1A after the call's lines"
            # After a dropped call the board is always ready again: that line ends the call.
            if rng.random() < settings["tail"] or kind == "dropped":
                ready = clock_text(minute - 5) + b" NODE %d READY FOR CALLS\r\n" % node
                if rng.random() < settings["apart"]:
                    call.writes.append((rng.uniform(0, 0.003), SEPARATOR))
                    gap = rng.uniform(0.0002, 0.005)
                    call.writes.append((gap, ready))
                    call.tail = f"separator, {gap * 1000:.1f} ms, READY"
                else:
                    call.writes.append((rng.uniform(0, 0.003) if call.mode != "whole" else 0,
                                        SEPARATOR + ready))
                    call.tail = "separator and READY"
            if marked and not mark_early:
                call.writes.append((mark_gap, MARK))
                call.mark = "0x1A at the end" + (" apart" if mark_gap else "")
            call.writes = joined(call.writes)
            calls.append(call)
        plan[node] = calls
    return plan


def plan_events(rng, settings):
    """When the watcher is stopped or killed: (kind, calls written since the last event ended,
    how long it stays away)."""
    events = ["stop"] * settings["stops"] + ["kill"] * settings["kills"]
    rng.shuffle(events)
    return [(kind, rng.randint(3, 8), rng.uniform(0.5, 1.5) if kind == "stop"
             else rng.uniform(0.1, 1.0)) for kind in events]


def run_by_hand(board, morvidan, node):
    """One run of the real program for the node, away from any terminal."""
    subprocess.run([morvidan, f"NODE{node}.CFG"], cwd=board, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
                   check=True, timeout=120)


def make_board(path, morvidan):
    """The example board with NODES nodes, each run once, so that no call is pending."""
    shutil.copytree(EXAMPLE_BOARD, path)
    for node in range(3, NODES + 1):
        with open(os.path.join(path, f"NODE{node}.CFG"), "wb") as f:
            f.write(b"NODE%d.LOG\r\nBULLETIN.BBS\r\nHISTORY%d.TXT\r\nNODE%d.POS\r\n%d\r\n" %
                    (node, node, node, node))
        with open(os.path.join(path, f"NODE{node}.LOG"), "wb") as f:
            f.write(SEPARATOR + b"14:%02d NODE %d READY FOR CALLS\r\n" % (node, node))
        with open(os.path.join(path, f"NODE{node}.POS"), "wb") as f:
            f.write(b" 1 \r\n")
    for node in range(1, NODES + 1):
        run_by_hand(path, morvidan, node)


def read(board, name):
    try:
        with open(os.path.join(board, name), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def saved_position(board, node):
    """The node's saved position, or None while it cannot be read."""
    try:
        return float(read(board, f"NODE{node}.POS").strip())
    except ValueError:
        return None


def taken(board, call):
    """True once a run has seen into the call: the saved position lies behind its start."""
    saved = saved_position(board, call.node)
    return saved is not None and saved > call.start


def wait_for(condition, seconds, step=0.01):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(step)
    return True


def watcher_help(watcher):
    return subprocess.run([watcher, "--help"], capture_output=True, text=True, timeout=30).stdout


class Watcher:
    """The watcher under test, started in the board directory; restarted after a kill."""

    def __init__(self, program, board, arguments, errors):
        self.program, self.board, self.arguments, self.errors = program, board, arguments, errors
        self.process = None
        self.away = threading.Event()  # stopped or killed: no call can be taken meanwhile
        self.written = 0  # calls written on all nodes
        self.nodes_busy = 0  # nodes still writing calls
        self.progress = threading.Condition()
        self.start()

    def start(self):
        with open(self.errors, "ab") as err:
            err.write(b"--- watcher started\n")
            err.flush()
            self.process = subprocess.Popen([self.program] + self.arguments, cwd=self.board,
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                            stderr=err, start_new_session=True)

    def call_written(self):
        with self.progress:
            self.written += 1
            self.progress.notify_all()

    def node_done(self):
        with self.progress:
            self.nodes_busy -= 1
            self.progress.notify_all()

    def wait_for_calls(self, more):
        """Waits until `more` calls have been written; False when the nodes have written all
        theirs first."""
        with self.progress:
            count = self.written + more
            self.progress.wait_for(lambda: self.written >= count or not self.nodes_busy)
            return self.nodes_busy > 0

    def stop_for(self, seconds):
        self.away.set()
        self.process.send_signal(signal.SIGSTOP)
        time.sleep(seconds)
        self.process.send_signal(signal.SIGCONT)
        self.away.clear()

    def kill_for(self, seconds):
        self.away.set()
        self.process.kill()
        self.process.wait()
        time.sleep(seconds)
        self.start()
        self.away.clear()

    def end(self):
        """SIGTERM; the exit status, or None when it did not end in time."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGCONT)
            self.process.terminate()
        try:
            return self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None


def append(board, node, chunk):
    with open(os.path.join(board, f"NODE{node}.LOG"), "ab") as log:
        log.write(chunk)


def drive_node(board, watcher, calls, rng, late):
    """Writes the node's calls; after each, waits for the watcher to take it, unless the
    watcher is away (then the calls make a backlog). Calls not taken in time go to `late`."""
    for call in calls:
        call.start = os.path.getsize(os.path.join(board, f"NODE{call.node}.LOG"))
        for gap, chunk in call.writes:
            if gap:
                time.sleep(gap)
            append(board, call.node, chunk)
        watcher.call_written()
        # Once a call of the node was late, the node is not waited for as long: the seed has
        # failed in all likelihood, and it should say so soon.
        within = TAKEN_WITHIN if not any(other.node == call.node for other, _ in late) else 2.0
        if not watcher.away.is_set() and not wait_for(
                lambda: taken(board, call) or watcher.away.is_set(), within):
            late.append((call, within))
        # While the watcher is away a few calls come on each node, a backlog.
        time.sleep(rng.uniform(0.1, 0.4) if watcher.away.is_set() else rng.uniform(0, 0.05))
    watcher.node_done()


def history_names(history):
    names = []
    for line in history.split(b"\r\n"):
        found = re.search(rb"@0F@([^@]*)@", line)
        if found:
            names.append(found.group(1).decode(errors="replace").strip())
    return names


def compare_node(node, calls, watched, by_hand):
    """What differs between the two histories of a node, in words; empty when they agree."""
    if watched == by_hand:
        return []
    want, got = history_names(by_hand), history_names(watched)
    lines = [f"node {node}: the watched board's history differs from the one run by hand"]
    kinds = {call.name: call for call in calls}
    for name in dict.fromkeys(want + got):
        if name in want and name not in got:
            lines.append(f"  lost: {kinds[name].describe() if name in kinds else name}")
        elif name in got and name not in want:
            lines.append(f"  recorded though a run by hand does not: "
                         f"{kinds[name].describe() if name in kinds else name}")
        elif got.count(name) != want.count(name):
            lines.append(f"  recorded {got.count(name)} times, by hand {want.count(name)}: {name}")
    wanted_lines = by_hand.split(b"\r\n")
    for line in watched.split(b"\r\n"):
        if line and line not in wanted_lines and set(history_names(line)) & set(want):
            wanted = [other for other in wanted_lines if history_names(other) == history_names(line)]
            lines.append(f"  other fields: {line!r}, by hand {wanted[0]!r}")
    lines.append("  the node's calls: " + "; ".join(call.describe() for call in calls))
    return lines


def run_seed(morvidan, watcher_program, scenario, seed, verbose):
    settings = SCENARIOS[scenario]
    rng = random.Random(f"{scenario}/{seed}")
    names = [f"{first} {last}" for first in FIRST_NAMES for last in LAST_NAMES]
    rng.shuffle(names)
    plan = plan_calls(rng, settings, names)
    events = plan_events(rng, settings)
    total = sum(len(calls) for calls in plan.values())
    print(f"seed {seed}: {scenario}, {NODES} nodes, {total} calls, "
          f"{len(events)} stops or kills", flush=True)

    work = tempfile.mkdtemp(prefix="watch_driver.")
    try:
        make_board(os.path.join(work, "template"), morvidan)
        watched = os.path.join(work, "watched")
        by_hand = os.path.join(work, "by-hand")
        shutil.copytree(os.path.join(work, "template"), watched)
        shutil.copytree(os.path.join(work, "template"), by_hand)

        # By hand: each call's bytes, then a run of the node.
        for node, calls in plan.items():
            for call in calls:
                append(by_hand, node, call.data())
                run_by_hand(by_hand, morvidan, node)

        arguments = ["--morvidan", morvidan, "--quiet", "30", "--poll", "0.3"]
        if "--settle" in watcher_help(watcher_program):
            arguments += ["--settle", str(SETTLE)]
        if verbose:
            arguments.append("-v")
        arguments += [f"NODE{node}.CFG" for node in plan]
        errors = os.path.join(work, "watch.err")
        watcher = Watcher(watcher_program, watched, arguments, errors)
        # Time for the watcher's first look before the first call (one later is no fault).
        time.sleep(0.5)
        late = []
        threads = [threading.Thread(target=drive_node,
                                    args=(watched, watcher, calls,
                                          random.Random(f"{scenario}/{seed}/{node}"), late))
                   for node, calls in plan.items()]
        watcher.nodes_busy = len(threads)
        for thread in threads:
            thread.start()
        for kind, after, hold in events:
            if not watcher.wait_for_calls(after):
                break
            print(f"  the watcher {'stopped' if kind == 'stop' else 'killed'} for {hold:.2f} s",
                  flush=True)
            (watcher.stop_for if kind == "stop" else watcher.kill_for)(hold)
        for thread in threads:
            thread.join()

        # Each node's last call is taken, then long enough for a late second run to show.
        last_calls = [calls[-1] for calls in plan.values()]
        wait_for(lambda: all(taken(watched, call) for call in last_calls), ALL_TAKEN_WITHIN, 0.05)
        untaken = [call.node for call in last_calls if not taken(watched, call)]
        time.sleep(SETTLE + 1)
        failures = [f"node {node}: the watcher did not run after the last call within "
                    f"{ALL_TAKEN_WITHIN:.0f} s" for node in untaken]
        for node, calls in plan.items():
            failures += compare_node(node, calls, read(watched, f"HISTORY{node}.TXT"),
                                     read(by_hand, f"HISTORY{node}.TXT"))
        status = watcher.end()
        if status != 0:
            failures.append(f"SIGTERM ended the watcher with status {status}")
        # A call taken late is no fault in itself; it tells where to look.
        notes = [f"node {call.node}: not taken within {within:.0f} s: {call.describe()}"
                 for call, within in late]
        if failures:
            print(f"FAILED: {scenario}, seed {seed} (run again: python3 {sys.argv[0]} {morvidan} "
                  f"{watcher_program} {scenario} --seeds {seed} --verbose)")
            print("\n".join(failures + notes))
            for node in plan:
                for board, which in ((watched, "watched"), (by_hand, "by hand")):
                    logged = read(board, f"{node}.err")
                    if logged:
                        print(f"node {node}'s error log ({which}):\n" +
                              logged.decode(errors="replace").rstrip())
            said = read(work, "watch.err").decode(errors="replace").splitlines()
            print("--- the watcher said (last 60 lines):")
            print("\n".join(said[-60:]))
            return False
        for note in notes:
            print(f"  note: {note}")
        print(f"seed {seed}: every node's history is the one run by hand", flush=True)
        return True
    finally:
        shutil.rmtree(work, ignore_errors=True)


def ticks(pid):
    """The processor time the process has used, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def claim_wait(morvidan, watcher_program):
    """A second watcher of a node uses no processor time while the first holds the claim, and
    takes the node over once the first has ended."""
    work = tempfile.mkdtemp(prefix="watch_driver.")
    first = second = None
    try:
        board = os.path.join(work, "board")
        make_board(board, morvidan)
        first = Watcher(watcher_program, board,
                        ["--morvidan", morvidan, "-v", "NODE1.CFG", "NODE2.CFG"],
                        os.path.join(work, "first.err"))
        if not wait_for(lambda: b"watching" in read(work, "first.err"), 20):
            return fail_claim("the first watcher did not start", work)
        second = Watcher(watcher_program, board, ["--morvidan", morvidan, "NODE1.CFG"],
                         os.path.join(work, "second.err"))
        if not wait_for(lambda: b"waiting: another" in read(work, "second.err"), 20):
            return fail_claim("the second watcher does not say that it waits for the claim", work)
        before = ticks(second.process.pid)
        # A call meanwhile: the first watcher runs it; the second only waits.
        append(board, 1, SEPARATOR + b"16:00 ROSA LUND [1] 9600 bps\r\n16:09 Time Logged: 9\r\n")
        if not wait_for(lambda: b"ROSA LUND" in read(board, "HISTORY1.TXT"), 20):
            return fail_claim("the first watcher did not run the call", work)
        time.sleep(5)
        used = ticks(second.process.pid) - before
        print(f"the waiting watcher used {used} clock ticks in about 5 s")
        # A watcher that polls for the claim as fast as it can uses a share of a processor
        # even on a loaded machine, far above this; one that sleeps between tries uses none.
        if used > 5:
            return fail_claim(f"the waiting watcher used {used} clock ticks in 5 s", work)
        if b"recorded" in read(work, "second.err"):
            return fail_claim("the waiting watcher ran the node", work)
        if first.end() != 0:
            return fail_claim("SIGTERM did not end the first watcher with status 0", work)
        first = None
        append(board, 1, SEPARATOR + b"16:20 SAM FOX [1] 2400 bps\r\n16:29 Time Logged: 9\r\n")
        if not wait_for(lambda: b"SAM FOX" in read(board, "HISTORY1.TXT"), 30):
            return fail_claim("the second watcher did not take the node over", work)
        if history_names(read(board, "HISTORY1.TXT"))[-2:] != ["ROSA LUND", "SAM FOX"]:
            return fail_claim("node 1 did not record each caller once", work)
        print("claim-wait: passed")
        return True
    finally:
        for watcher in (first, second):
            if watcher:
                watcher.end()
        shutil.rmtree(work, ignore_errors=True)


def fail_claim(reason, work):
    print(f"FAILED: claim-wait: {reason}")
    for name in ("first.err", "second.err"):
        print(f"--- {name}:\n" + read(work, name).decode(errors="replace"))
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("morvidan")
    parser.add_argument("watcher")
    parser.add_argument("scenario", choices=sorted(SCENARIOS) + ["claim-wait"])
    parser.add_argument("--seeds", default="1,2,3", help="comma-separated seeds")
    parser.add_argument("--verbose", action="store_true", help="the watcher says every event")
    parser.add_argument("--pending", metavar="REASON",
                        help="skip (77): the scenario waits for the change named")
    options = parser.parse_args()
    if options.pending:
        print(f"{options.scenario}: skipped until {options.pending}")
        return 77
    morvidan, watcher = os.path.realpath(options.morvidan), os.path.realpath(options.watcher)
    if options.scenario == "claim-wait":
        return 0 if claim_wait(morvidan, watcher) else 1
    try:
        seeds = [int(seed) for seed in options.seeds.split(",")]
    except ValueError:
        parser.error("--seeds takes whole numbers separated by commas")
    failed = [seed for seed in seeds
              if not run_seed(morvidan, watcher, options.scenario, seed, options.verbose)]
    if failed:
        print(f"{options.scenario}: failed with seeds {','.join(map(str, failed))}")
        return 1
    print(f"{options.scenario}: passed with seeds {options.seeds}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
