#!/usr/bin/env python3
# A card's checklist in the running program, as a user meets it: the card opens in the boards
# screen's panel with no checklist, "Add checklist" is clicked, one item is typed with its Return,
# a list of three lines arrives in the add field at once (as a paste brings it), the second item is
# ticked with a click of its box, and the "Templates" button opens the picker, whose template is
# applied through the bus. Controls are found by their accessible names and clicked where they are
# drawn; the display is photographed with the list filled in, with the picker open, and after the
# template.
#
# The picker is a popup, which is no window of the application's on the bus: a screen reader meets
# it as the focus goes into it, and so does this walk. It then reads every row of the picker from
# there, and steps through it with the keyboard.
#
# Run inside a virtual display and a session bus of its own (Xvfb, dbus-run-session). Reads
# PROGRAM, CARD (the card's id), TEMPLATE (the name of the seeded template that adds something),
# DONE_TEMPLATE (one whose every line is on the card by then), APPEARANCE and PICTURES (a folder)
# from the environment. The suite that runs it checks the server afterwards.

import os
import subprocess
import sys
import time

import pyatspi

# The walk's helpers are read from the source tree, which stays as it was checked out.
sys.dont_write_bytecode = True
from accessibility_walk import (FIELD, act, click, find, heard_after, launch, log, named, on_the_bus, photograph,
                                states, stop, wait_until, walk, windows, write)


def focus_after(action, wanted, timeout=60):
    """Runs the action and returns the first object that then takes the focus and is wanted."""
    return heard_after(action, "object:state-changed:focused", wanted, timeout)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)
    log("pressed %s" % name)


def panel_of(acc):
    """The window an object sits in: its last ancestor below the application."""
    while acc.parent is not None and acc.parent.getRole() != pyatspi.ROLE_APPLICATION:
        acc = acc.parent
    return acc


def enabled(acc):
    s = states(acc)
    return s is not None and s.contains(pyatspi.STATE_ENABLED)


def main():
    process = launch("olvarplanner://boards/card/" + os.environ["CARD"], "1400x1300+0+0")
    try:
        app = on_the_bus(process)
        click(find(app, pyatspi.ROLE_PUSH_BUTTON, "Add checklist", timeout=90))

        # Typed: the Return sends the line.
        composer = find(app, FIELD, "Add an item", timeout=30)
        click(composer)
        subprocess.run(["xdotool", "type", "--delay", "60", "Script"], check=True)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        wait_until(lambda: named(app, "Not ticked: Script"), 30, "the typed item")

        # A list of three lines arrives at once, as a paste brings it.
        write(find(app, FIELD, "Add an item"), "Film\nEdit\n- Post")
        wait_until(lambda: named(app, "Not ticked: Post"), 30, "the pasted items")

        # The row's box is a button of its own, named after its state and title like the row.
        click(find(app, pyatspi.ROLE_PUSH_BUTTON, "Not ticked: Film", timeout=30))
        wait_until(lambda: named(app, "Ticked: Film"), 30, "Film ticked")
        time.sleep(1)
        photograph("checklist-real", "list")

        # The picker: the keyboard lands on the first template that adds something, whose name
        # says what it would add.
        template = os.environ["TEMPLATE"]
        templates = find(app, pyatspi.ROLE_PUSH_BUTTON, "Templates", timeout=30)
        row = focus_after(lambda: click(templates), lambda acc: acc.name.startswith(template + ", "))
        log("the focus went to %r" % row.name)
        if row.name != template + ", Adds 2 of 3":
            raise RuntimeError("the row reads %r" % row.name)
        picker = panel_of(row)
        log("the picker is %s %r; the application's windows: %s" % (
            picker.getRoleName(), picker.name, ["%s %r" % (w.getRoleName(), w.name) for w in windows(app)]))
        # Every row is there with its name, in picking order; the one that adds nothing is not
        # enabled.
        rows = [(acc.name, enabled(acc)) for acc in walk(picker) if acc.getRole() == pyatspi.ROLE_PUSH_BUTTON]
        log("the picker's buttons: %r" % rows)
        expected = [(os.environ["DONE_TEMPLATE"] + ", Already added", False), (template + ", Adds 2 of 3", True),
                    ("Save this checklist as a template", True), ("Manage templates", True)]
        if rows != expected:
            raise RuntimeError("the picker shows %r, not %r" % (rows, expected))

        # Tab goes on down the panel, and back.
        focus_after(lambda: key("Tab"), lambda acc: acc.name == "Save this checklist as a template", 30)
        row = focus_after(lambda: key("shift+Tab"), lambda acc: acc.name.startswith(template + ", "), 30)
        time.sleep(1)
        photograph("checklist-real", "picker")

        # Applied through the bus: its two new lines arrive and the picker closes.
        act(row, "Press")
        wait_until(lambda: named(app, "Not ticked: Pack the lights"), 30, "the template's items")
        wait_until(lambda: states(picker) is None or not states(picker).contains(pyatspi.STATE_SHOWING), 30,
                   "the picker closed")
        time.sleep(1)
        photograph("checklist-real", "applied")

    finally:
        stop(process)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:
        log("failed: %s" % error)
        sys.exit(2)
