#!/usr/bin/env python3
# The board calendar and the board chat in the running program, as a user meets them: the boards
# screen switches to Calendar, a card's chip is dragged with the pointer onto another day, the
# board chat opens, a message is typed and sent with Return, and its thread opens from the
# bubble's Reply. Controls are found by their accessible names and used where they are drawn; the
# calendar before and after the move, the chat and the thread are photographed.
#
# Run inside a virtual display and a session bus of its own (Xvfb, dbus-run-session). Reads
# PROGRAM, CHIP (the chip's accessible name), TARGET (the target day's accessible name), MESSAGE,
# APPEARANCE, PICTURES (a folder) and FLAGS (a folder: it writes "dragged" once the chip is dropped
# and "sent" once the bubble shows, and waits for "moved" and "stored", which the caller writes
# once the server holds the new due day and the message) from the environment.

import os
import subprocess
import sys
import time

import pyatspi

# The walk's helpers are read from the source tree, which stays as it was checked out.
sys.dont_write_bytecode = True
from accessibility_walk import ending_with, find, log, on_the_bus, stop


def launch():
    env = dict(os.environ)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env["QT_ACCESSIBILITY"] = "1"
    return subprocess.Popen([os.environ["PROGRAM"], "-qwindowgeometry", "1440x900+0+0", "olvarplanner://boards"],
                            env=env)


def centre(acc):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x + box.width // 2, box.y + box.height // 2


def xdotool(*arguments):
    subprocess.run(["xdotool"] + [str(a) for a in arguments], check=True)


def click(acc):
    x, y = centre(acc)
    xdotool("mousemove", x, y, "click", 1)
    log("clicked %r at %d,%d" % (acc.name, x, y))


def drag(source, target):
    """A real drag of the pointer: pressed on the source, moved there in small steps, released."""
    sx, sy = centre(source)
    tx, ty = centre(target)
    xdotool("mousemove", sx, sy)
    time.sleep(0.3)
    xdotool("mousedown", 1)
    steps = 12
    for i in range(1, steps + 1):
        time.sleep(0.08)
        xdotool("mousemove", sx + (tx - sx) * i // steps, sy + (ty - sy) * i // steps)
    time.sleep(0.5)
    xdotool("mouseup", 1)
    log("dragged %r from %d,%d onto %r at %d,%d" % (source.name, sx, sy, target.name, tx, ty))


def photograph(name):
    path = os.path.join(os.environ["PICTURES"], "calendar-chat-real-%s-%s.png" % (name, os.environ["APPEARANCE"]))
    subprocess.run("xwd -root -display %s | xwdtopnm 2>/dev/null | pnmtopng > '%s'" % (os.environ["DISPLAY"], path),
                   shell=True, check=True)
    log("photographed %s" % path)


def wait_until(condition, timeout, what):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.3)
    raise RuntimeError("%s never happened" % what)


def flag(name):
    open(os.path.join(os.environ["FLAGS"], name), "w").close()


def flagged(name):
    return os.path.exists(os.path.join(os.environ["FLAGS"], name))


def main():
    process = launch()
    try:
        app = on_the_bus(process)
        click(find(app, pyatspi.ROLE_PAGE_TAB, "Calendar"))
        chip = find(app, pyatspi.ROLE_PUSH_BUTTON, os.environ["CHIP"])
        target = find(app, pyatspi.ROLE_TABLE_CELL, os.environ["TARGET"])
        time.sleep(1)
        photograph("month")

        drag(chip, target)
        flag("dragged")
        wait_until(lambda: flagged("moved"), 60, "the new due day on the server")
        time.sleep(1)
        photograph("moved")

        click(find(app, pyatspi.ROLE_PUSH_BUTTON, "Board chat"))
        field = find(app, (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY), "Message")
        time.sleep(1)
        click(field)
        xdotool("type", "--delay", 40, os.environ["MESSAGE"])
        xdotool("key", "Return")
        bubble = wait_until(lambda: ending_with(app, ": " + os.environ["MESSAGE"]), 60, "the message's bubble")
        log("the bubble reads %r" % bubble.name)
        flag("sent")
        wait_until(lambda: flagged("stored"), 60, "the message on the server")
        time.sleep(1)
        photograph("chat")

        click(find(app, pyatspi.ROLE_PUSH_BUTTON, "Reply"))
        find(app, pyatspi.ROLE_TEXT, "Reply\u2026", timeout=30)
        time.sleep(1)
        photograph("thread")
        xdotool("key", "Escape")
        log("the thread opened and closed")
    finally:
        stop(process)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:
        log("failed: %s" % error)
        sys.exit(2)
