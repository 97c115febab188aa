#!/usr/bin/env python3
# A card's checklist in the running program, as a user meets it: the card opens in the boards
# screen's panel with no checklist, "Add checklist" is clicked, one item is typed with its Return,
# a list of three lines arrives in the add field at once (as a paste brings it), the second item is
# ticked with a click of its box. Controls are found by their accessible names and clicked where
# they are drawn; the display is photographed with the list filled in.
#
# Run inside a virtual display and a session bus of its own (xvfb-run, dbus-run-session). Reads
# PROGRAM, CARD (the card's id), APPEARANCE and PICTURES (a
# folder) from the environment. The suite that runs it checks the server afterwards.

import os
import subprocess
import sys
import time

import pyatspi

# The walk's helpers are read from the source tree, which stays as it was checked out.
sys.dont_write_bytecode = True
from accessibility_walk import FIELD, click, find, launch, named, on_the_bus, photograph, stop, wait_until, write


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

    finally:
        stop(process)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:
        log("failed: %s" % error)
        sys.exit(2)
