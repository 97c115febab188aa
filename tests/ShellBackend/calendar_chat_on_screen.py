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
import sys
import time

import pyatspi

# The walk's helpers are read from the source tree, which stays as it was checked out.
sys.dont_write_bytecode = True
from program_walk import (click, find, flag, flagged, launch, log, on_the_bus, photograph, run, stop, wait_until, walk,
                          windows, xdotool)


def centre(acc):
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x + box.width // 2, box.y + box.height // 2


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


def ending_with(app, suffix):
    """The first showing object whose name ends with the text, in every window."""
    for window in windows(app):
        for acc in walk(window):
            try:
                if (acc.name or "").endswith(suffix):
                    return acc
            except Exception:
                continue
    return None


def main():
    process = launch("olvarplanner://boards", "1440x900+0+0")
    try:
        app = on_the_bus(process)
        click(find(app, pyatspi.ROLE_PAGE_TAB, "Calendar"))
        chip = find(app, pyatspi.ROLE_PUSH_BUTTON, os.environ["CHIP"])
        target = find(app, pyatspi.ROLE_TABLE_CELL, os.environ["TARGET"])
        time.sleep(1)
        photograph("calendar-chat-real", "month")

        drag(chip, target)
        flag("dragged")
        wait_until(lambda: flagged("moved"), 60, "the new due day on the server")
        time.sleep(1)
        photograph("calendar-chat-real", "moved")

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
        photograph("calendar-chat-real", "chat")

        click(find(app, pyatspi.ROLE_PUSH_BUTTON, "Reply"))
        find(app, pyatspi.ROLE_TEXT, "Reply\u2026", timeout=30)
        time.sleep(1)
        photograph("calendar-chat-real", "thread")
        xdotool("key", "Escape")
        log("the thread opened and closed")
    finally:
        stop(process)
    return 0


if __name__ == "__main__":
    run(main)
