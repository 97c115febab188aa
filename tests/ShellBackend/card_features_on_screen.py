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
import subprocess
import sys
import time

import pyatspi

# The walk's helpers are read from the source tree, which stays as it was checked out.
sys.dont_write_bytecode = True
from accessibility_walk import FIELD, find, log, on_the_bus, stop, walk, windows

SCREEN = "1400x1500"


def launch(link):
    env = dict(os.environ)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env["QT_ACCESSIBILITY"] = "1"
    return subprocess.Popen([os.environ["PROGRAM"], "-qwindowgeometry", SCREEN + "+0+0", link], env=env)


def xdotool(*arguments):
    return subprocess.run(["xdotool"] + list(arguments), check=True, capture_output=True, text=True).stdout


def focus_window(title):
    """Gives the keyboard to the program's window whose title begins with the given one, as a
    window manager would on a click; without one the display gives it to nobody."""
    deadline = time.time() + 60
    while time.time() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s" % title],
                               capture_output=True, text=True).stdout.split()
        if found:
            xdotool("windowfocus", "--sync", found[0])
            return found[0]
        time.sleep(0.5)
    raise RuntimeError("no window titled %r" % title)


def click(acc):
    """A real click of the pointer in the middle of where the control is drawn."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    xdotool("mousemove", str(x), str(y), "click", "1")
    log("clicked %r at %d,%d" % (acc.name, x, y))


def type_keys(text):
    xdotool("type", "--delay", "40", text)


def press(key):
    xdotool("key", key)


def text_of(acc):
    try:
        text = acc.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return None


def wait_until(condition, timeout, what):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.3)
    raise RuntimeError("%s never happened" % what)


def named(app, name, roles=None):
    """The showing controls with the name (and one of the roles), in every window."""
    return [acc for window in windows(app) for acc in walk(window)
            if acc.name == name and (roles is None or acc.getRole() in roles)]


def starting(app, prefix, role):
    for window in windows(app):
        for acc in walk(window):
            try:
                if acc.getRole() == role and (acc.name or "").startswith(prefix):
                    return acc
            except Exception:
                continue
    return None


def photograph(name):
    """The whole display; the panel and the sheet are both on it."""
    path = os.path.join(os.environ["PICTURES"], "card-features-real-%s-%s.png" % (name, os.environ["APPEARANCE"]))
    subprocess.run("xwd -root -display %s | xwdtopnm 2>/dev/null | pnmtopng > '%s'" % (os.environ["DISPLAY"], path),
                   shell=True, check=True)
    log("photographed %s" % path)


def main():
    process = launch("olvarplanner://boards/card/" + os.environ["CARD"])
    flags = os.environ["FLAGS"]
    try:
        app = on_the_bus(process)
        add_entry = find(app, pyatspi.ROLE_PUSH_BUTTON, "Add sponsorship")
        focus_window("Olvar Planner")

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
        photograph("panel")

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
        focus_window("Comments")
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
        photograph("sheet")
    finally:
        stop(process)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:
        log("failed: %s" % error)
        sys.exit(2)
