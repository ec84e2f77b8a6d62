#!/usr/bin/python3
# An assistive technology's view of the window while readings stream in: every 2 s this client,
# a process of its own, finds the "Quick Start" button and reads the table's row count over
# AT-SPI, as a screen reader would. Every call is answered by the program's window thread, so
# the slowest call of a round is how long the window kept the client waiting; the whole round
# is mostly the client's own walk through the window's elements (some hundred calls).
#   atspi_probe.py APPLICATION_NAME SECONDS
# prints one line per round ("round <ms> slowest call <ms> rows <n>") and a summary ("rounds
# <n> slowest call: median <ms> max <ms>; round: median <ms> max <ms>"); exits 1 when the
# application or its elements are never found.
import sys
import time

import pyatspi

SKIP = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST}
slowest = 0.0


def call(fn, *args):
    """One call to the program, timed."""
    global slowest
    start = time.monotonic()
    result = fn(*args)
    slowest = max(slowest, (time.monotonic() - start) * 1000)
    return result


def role(node):
    return call(node.getRole)


def children(node):
    for i in range(call(lambda: node.childCount)):
        child = call(node.getChildAtIndex, i)
        if child is not None:
            yield child


def find(node, test, depth=0):
    """Depth-first, without walking into tables and lists (their cells are many)."""
    if test(node):
        return node
    if depth > 30 or role(node) in SKIP:
        return None
    for child in children(node):
        hit = find(child, test, depth + 1)
        if hit is not None:
            return hit
    return None


def main():
    name, seconds = sys.argv[1], float(sys.argv[2])
    end = time.monotonic() + seconds
    global slowest
    rounds, calls = [], []
    while time.monotonic() < end:
        start = time.monotonic()
        slowest = 0.0
        app = None
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == name:
                app = a
                break
        button = app and find(app, lambda n: role(n) == pyatspi.ROLE_PUSH_BUTTON
                              and call(lambda: n.name) == "Quick Start")
        table = app and find(app, lambda n: role(n) == pyatspi.ROLE_TABLE)
        rows = call(lambda: table.queryTable().nRows) if table is not None else -1
        ms = (time.monotonic() - start) * 1000
        if button is not None and table is not None:
            rounds.append(ms)
            calls.append(slowest)
            print(f"round {ms:.1f} slowest call {slowest:.1f} rows {rows}", flush=True)
        else:
            print(f"round {ms:.1f} not found", flush=True)
        time.sleep(max(0.0, 2.0 - (time.monotonic() - start)))
    if not rounds:
        print("rounds 0", flush=True)
        return 1
    rounds.sort()
    calls.sort()
    print(f"rounds {len(rounds)} slowest call: median {calls[len(calls) // 2]:.1f} max "
          f"{calls[-1]:.1f}; round: median {rounds[len(rounds) // 2]:.1f} max {rounds[-1]:.1f}",
          flush=True)
    return 0


sys.exit(main())
