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
from accessibility_walk import FIELD, find, log, on_the_bus, stop, walk, windows, write


def launch(link):
    env = dict(os.environ)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env["QT_ACCESSIBILITY"] = "1"
    return subprocess.Popen([os.environ["PROGRAM"], "-qwindowgeometry", "1400x1300+0+0", link], env=env)


def click(acc):
    """A real click of the pointer in the middle of where the control is drawn."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x = box.x + box.width // 2
    y = box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    log("clicked %r at %d,%d" % (acc.name, x, y))


def photograph(name):
    path = os.path.join(os.environ["PICTURES"], "checklist-real-%s-%s.png" % (name, os.environ["APPEARANCE"]))
    subprocess.run("xwd -root -display %s | xwdtopnm 2>/dev/null | pnmtopng > '%s'" % (os.environ["DISPLAY"], path),
                   shell=True, check=True)
    log("photographed %s" % path)


def named(app, name):
    """The showing controls with the name, in every window."""
    return [acc for window in windows(app) for acc in walk(window) if acc.name == name]


def wait_until(condition, timeout, what):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.2)
    raise RuntimeError("%s never happened" % what)


def main():
    process = launch("olvarplanner://boards/card/" + os.environ["CARD"])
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
        photograph("list")

    finally:
        stop(process)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:
        log("failed: %s" % error)
        sys.exit(2)
