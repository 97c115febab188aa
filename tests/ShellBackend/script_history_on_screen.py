#!/usr/bin/env python3
# A card's script history and teleprompter in the running program, as a user meets them: the card
# opens in the boards screen's panel; "Version history" is clicked; the newest version but one is
# opened and its comparison shown; back in the list the oldest version is named through its row
# menu (typed, then Return); the version opened before is restored; then "Teleprompter" opens the
# reading screen full screen, Space starts it, M mirrors it and Escape leaves it. Controls are
# found by their accessible names and clicked where they are drawn; keys are typed.
#
# Run inside a virtual display and a session bus of its own (Xvfb, dbus-run-session). Reads
# PROGRAM, CARD (the card's id), TITLE (the card's title), NAME (the name to type), APPEARANCE,
# PICTURES (a folder) and SCREEN ("WIDTHxHEIGHT") from the environment. It prints "full screen
# WxH at X,Y" for the teleprompter's window; the caller checks the server and the pictures.

import os
import subprocess
import sys
import time

import pyatspi

# The walk's helpers are read from the source tree, which stays as it was checked out.
sys.dont_write_bytecode = True
from accessibility_walk import find, log, on_the_bus, stop, walk, windows


def launch(link):
    env = dict(os.environ)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env["QT_ACCESSIBILITY"] = "1"
    return subprocess.Popen([os.environ["PROGRAM"], "-qwindowgeometry", "1400x1000+0+0", link], env=env)


def xdotool(*arguments):
    try:
        return subprocess.run(["xdotool"] + list(arguments), capture_output=True, text=True, timeout=20).stdout.strip()
    except subprocess.TimeoutExpired:
        log("xdotool %s took too long" % " ".join(arguments))
        return ""


def click(acc, button=1):
    """A real click of the pointer in the middle of where the control is drawn."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x = box.x + box.width // 2
    y = box.y + box.height // 2
    xdotool("mousemove", str(x), str(y), "click", str(button))
    log("clicked %r at %d,%d with button %d" % (acc.name, x, y, button))


def window_named(title, timeout=60):
    """The X window of a shown top level with the title, waited for."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = xdotool("search", "--onlyvisible", "--name", "^%s$" % title)
        if found:
            return found.splitlines()[0]
        time.sleep(0.3)
    raise RuntimeError("no window named %r" % title)


def keys(window, *names):
    """Keys typed into the window, which takes the keyboard first (no window manager gives it)."""
    xdotool("windowfocus", "--sync", window)
    xdotool("key", "--delay", "120", *names)
    log("typed %s" % " ".join(names))


def photograph(window, name):
    path = os.path.join(os.environ["PICTURES"], "%s-real-%s.png" % (name, os.environ["APPEARANCE"]))
    for _ in range(20):
        subprocess.run("xwd -id %s -display %s | xwdtopnm 2>/dev/null | pnmtopng > '%s'"
                       % (window, os.environ["DISPLAY"], path), shell=True)
        if os.path.getsize(path) > 0:
            break
        time.sleep(1)
    log("photographed %s" % path)


def rows(app):
    """The history's rows by their spoken names, top to bottom."""
    versions = find(app, pyatspi.ROLE_LIST, "Versions")
    return [acc for acc in walk(versions) if acc.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL)]


def wait_rows(app, condition, what, timeout=90):
    deadline = time.time() + timeout
    while time.time() < deadline:
        shown = rows(app)
        if condition([acc.name for acc in shown]):
            return shown
        time.sleep(0.3)
    raise RuntimeError("the history never showed %s; it shows %r" % (what, [acc.name for acc in rows(app)]))


def showing_named(app, name):
    return [acc for window in windows(app) for acc in walk(window) if acc.name == name]


def main():
    process = launch("olvarplanner://boards/card/" + os.environ["CARD"])
    name = os.environ["NAME"]
    try:
        app = on_the_bus(process)

        # The history, newest first: three rows once it has listed them.
        click(find(app, pyatspi.ROLE_PUSH_BUTTON, "Version history"))
        sheet = window_named("Version history")
        shown = wait_rows(app, lambda names: len(names) == 3, "three versions")
        log("listed: %r" % [acc.name for acc in shown])
        time.sleep(1)
        photograph(sheet, "history-list")

        # The version before the newest, against the oldest: the comparison.
        click(shown[1])
        restore = find(app, pyatspi.ROLE_PUSH_BUTTON, "Restore", timeout=60)
        time.sleep(1)
        photograph(sheet, "history-comparison")
        click(find(app, pyatspi.ROLE_PUSH_BUTTON, "Back"))

        # The oldest gets a name through its row menu; Return saves it.
        shown = wait_rows(app, lambda names: len(names) == 3, "the list again")
        click(shown[2], button=3)
        time.sleep(1)
        # The menu holds the keyboard while it is open: its first entry is "Name…".
        xdotool("key", "--delay", "200", "Down", "Return")
        prompt = window_named("Name this version")
        time.sleep(0.5)
        xdotool("windowfocus", "--sync", prompt)
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "40", "  %s " % name)
        time.sleep(0.5)
        photograph(prompt, "history-name-prompt")
        keys(prompt, "Return")
        shown = wait_rows(app, lambda names: len(names) == 3 and names[2].startswith(name + ","), "the new name")
        log("named: %r" % shown[2].name)

        # The version before the newest is restored: the sheet closes.
        click(shown[1])
        restore = find(app, pyatspi.ROLE_PUSH_BUTTON, "Restore", timeout=60)
        click(restore)
        deadline = time.time() + 30
        while xdotool("search", "--onlyvisible", "--name", "^Version history$") and time.time() < deadline:
            time.sleep(0.3)
        if xdotool("search", "--onlyvisible", "--name", "^Version history$"):
            raise RuntimeError("the sheet stayed open after Restore")
        log("restored")

        # The teleprompter: full screen, black; Space plays, M mirrors, Escape leaves.
        click(find(app, pyatspi.ROLE_PUSH_BUTTON, "Teleprompter"))
        prompter = window_named(os.environ["TITLE"])
        time.sleep(2)
        geometry = dict(line.split("=", 1) for line in
                        xdotool("getwindowgeometry", "--shell", prompter).splitlines() if "=" in line)
        log("full screen %sx%s at %s,%s" % (geometry["WIDTH"], geometry["HEIGHT"], geometry["X"], geometry["Y"]))
        photograph(prompter, "teleprompter-ready")
        keys(prompter, "space")
        # The 3-2-1 countdown, then a few seconds of reading; the panel hides 2.5 s after the start.
        time.sleep(3.0 + 4.0)
        photograph(prompter, "teleprompter-playing")
        keys(prompter, "m")
        time.sleep(0.8)
        photograph(prompter, "teleprompter-mirrored")
        keys(prompter, "Escape")
        deadline = time.time() + 30
        while xdotool("search", "--onlyvisible", "--name", "^%s$" % os.environ["TITLE"]) and time.time() < deadline:
            time.sleep(0.3)
        if xdotool("search", "--onlyvisible", "--name", "^%s$" % os.environ["TITLE"]):
            raise RuntimeError("Escape left the teleprompter open")
        log("left the teleprompter")
        if process.poll() is not None:
            raise RuntimeError("the program ended with %s" % process.returncode)
    finally:
        stop(process)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:
        log("failed: %s" % error)
        sys.exit(2)
