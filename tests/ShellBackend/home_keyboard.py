#!/usr/bin/env python3
# Home from the keyboard alone, as a user without a mouse meets it: the window opens on Home, Tab
# is pressed until one of the four stat tiles holds the focus, and Space on that tile must open its
# section. The places the focus passes through are printed on the way; the focus is read through
# the accessibility bus, the keys are real key presses on the display.
#
# Run inside a virtual display and a session bus of its own (Xvfb, dbus-run-session). Reads
# PROGRAM from the environment; the program finds a signed-in session in its group folder.

import os
import subprocess
import sys
import time

import pyatspi

# The walk's helpers are read from the source tree, which stays as it was checked out.
sys.dont_write_bytecode = True
from accessibility_walk import find, launch, log, on_the_bus, states, stop, walk, windows

# Each stat tile and the section it opens.
TILES = {"Today": "Tasks", "Overdue": "Tasks", "Boards": "Boards", "Saved": "Saved"}
MAX_TABS = 40


def focused(app):
    for window in windows(app):
        for acc in walk(window):
            s = states(acc)
            if s is not None and s.contains(pyatspi.STATE_FOCUSED):
                return acc
    return None


def describe(acc):
    if acc is None:
        return "nothing"
    return "%s %r" % (acc.getRoleName(), acc.name)


def key(name):
    subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)


def focus_window():
    for _ in range(80):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Olvar Planner$"],
                               capture_output=True, text=True)
        window = found.stdout.split()
        if window and subprocess.run(["xdotool", "windowfocus", "--sync", window[0]]).returncode == 0:
            return
        time.sleep(0.25)
    raise RuntimeError("the main window never took the keyboard")


def selected_section(app):
    for window in windows(app):
        for acc in walk(window):
            s = states(acc)
            if acc.getRole() == pyatspi.ROLE_LIST_ITEM and s is not None and s.contains(pyatspi.STATE_SELECTED):
                return acc.name
    return None


def main():
    process = launch("olvarplanner://home")
    try:
        app = on_the_bus(process)
        find(app, pyatspi.ROLE_PUSH_BUTTON, "Today")
        log("Home is shown, in section %r" % selected_section(app))
        focus_window()
        time.sleep(1)
        log("focus at the start: %s" % describe(focused(app)))

        tile = None
        for press in range(1, MAX_TABS + 1):
            key("Tab")
            time.sleep(0.4)
            acc = focused(app)
            log("Tab %d: %s" % (press, describe(acc)))
            if acc is not None and acc.getRole() == pyatspi.ROLE_PUSH_BUTTON and acc.name in TILES:
                tile = acc.name
                break
        if tile is None:
            raise RuntimeError("%d presses of Tab never reached a stat tile" % MAX_TABS)

        key("space")
        wanted = TILES[tile]
        deadline = time.time() + 30
        while time.time() < deadline and selected_section(app) != wanted:
            time.sleep(0.5)
        section = selected_section(app)
        if section != wanted:
            raise RuntimeError("Space on %r left the section at %r, not %r" % (tile, section, wanted))
        log("Space on %r opened %s" % (tile, section))
        return 0
    finally:
        stop(process, patience=20)


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:
        log("failed: %s" % error)
        sys.exit(2)
