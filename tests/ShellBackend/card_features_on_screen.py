#!/usr/bin/env python3
# A card's sponsorship, live posts and script comments in the running program, as a user meets
# them: the card opens in the boards screen's panel; "Add sponsorship" is clicked and a brand typed;
# a fee is typed into its field in shorthand and the keyboard leaves it with Tab, which commits it;
# a post link is pasted into the live-posts field and sent with Return; the comments button opens
# the "Comments" sheet, where a comment is typed into the composer and sent with its button. Every
# key goes through the display, every click where the control is drawn; controls are found by their
# accessible names. The panel and the sheet are photographed along the way.
#
# Run inside a virtual display and a session bus of its own (Xvfb, dbus-run-session). Reads
# PROGRAM, CARD (the card's id), APPEARANCE, PICTURES (a folder), FLAGS (a folder: it writes
# "fee-typed" once the fee is committed and waits for "fee-stored", which the caller writes once the
# server holds the fee), FEE, LINK and COMMENT from the environment.

import os
import sys
import time

import pyatspi

# The walk's helpers are read from the source tree, which stays as it was checked out.
sys.dont_write_bytecode = True
from program_walk import (FIELD, click, find, focus_window, launch, log, on_the_bus, photograph, run, stop, text_of,
                          wait_until, walk, windows, xdotool)

SCREEN = "1400x1500"


def type_keys(text):
    xdotool("type", "--delay", "40", text)


def press(key):
    xdotool("key", key)


def starting(app, prefix, role):
    for window in windows(app):
        for acc in walk(window):
            try:
                if acc.getRole() == role and (acc.name or "").startswith(prefix):
                    return acc
            except Exception:
                continue
    return None


def main():
    process = launch("olvarplanner://boards/card/" + os.environ["CARD"], SCREEN + "+0+0")
    flags = os.environ["FLAGS"]
    try:
        app = on_the_bus(process)
        add_entry = find(app, pyatspi.ROLE_PUSH_BUTTON, "Add sponsorship")
        focus_window("^Olvar Planner", 60)

        # A sponsorship: the entry opens the brand field with the keyboard in it; Return adds.
        click(add_entry)
        brand = find(app, FIELD, "Brand name, e.g. Boat or Mamaearth", timeout=30)
        type_keys("Boat")
        press("Return")
        fee = find(app, FIELD, "Fee", timeout=60)
        log("the deal block is on screen")

        # The fee in shorthand; leaving the field with Tab commits it, and the field then shows the
        # amount written out.
        click(fee)
        type_keys(os.environ["FEE"])
        press("Tab")
        wait_until(lambda: (text_of(fee) or "") not in ("", os.environ["FEE"]), 30, "the fee written out")
        log("fee field reads %r" % text_of(fee))
        open(os.path.join(flags, "fee-typed"), "w").close()
        wait_until(lambda: os.path.exists(os.path.join(flags, "fee-stored")), 90, "the fee on the server")

        # A post link, sent with Return: its row comes in with a remove button.
        link_field = find(app, FIELD, "Paste the link of the published post", timeout=30)
        click(link_field)
        type_keys(os.environ["LINK"])
        press("Return")
        find(app, pyatspi.ROLE_PUSH_BUTTON, "Remove this link", timeout=60)
        log("the link's row is on screen")
        # The pointer rests away from the rows so that no hover tint shows.
        xdotool("mousemove", "5", "1495")
        time.sleep(2)
        photograph("card-features-real", "panel")

        # The comments sheet: the button names the open threads.
        comments = None
        deadline = time.time() + 60
        while comments is None and time.time() < deadline:
            comments = starting(app, "Comments", pyatspi.ROLE_PUSH_BUTTON)
            time.sleep(0.3)
        if comments is None:
            raise RuntimeError("no comments button")
        click(comments)
        composer = find(app, FIELD, "Comment", timeout=60)
        focus_window("^Comments", 60)
        # The share box comes once the share has loaded.
        find(app, pyatspi.ROLE_PUSH_BUTTON, "Share the link", timeout=60)
        click(composer)
        type_keys(os.environ["COMMENT"])
        send = find(app, pyatspi.ROLE_PUSH_BUTTON, "Send")
        click(send)
        # A stored comment empties the composer and shows in its thread.
        wait_until(lambda: text_of(composer) == "", 60, "the composer emptied")
        wait_until(lambda: any(os.environ["COMMENT"] in (acc.name or "") + (text_of(acc) or "")
                               for window in windows(app) for acc in walk(window)
                               if acc.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_LABEL)),
                   60, "the comment in the sheet")
        log("the comment is in the sheet")
        xdotool("mousemove", "5", "1495")
        time.sleep(2)
        photograph("card-features-real", "sheet")
    finally:
        stop(process)
    return 0


if __name__ == "__main__":
    run(main)
