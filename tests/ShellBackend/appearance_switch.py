#!/usr/bin/env python3
# The desktop turns from dark to light while a sheet of the real program is open, as a user who
# lets the desktop follow the time of day meets it: a stand-in for the desktop's settings portal
# answers "dark" at start and later announces "light", the same two calls a desktop makes. The
# archive sheet is opened through the accessibility bus, it is photographed before and after the
# change, and the title's place in it is printed for the caller to judge.
#
# Run inside a virtual display and a session bus of its own (Xvfb, dbus-run-session). Reads
# PROGRAM, DARK_PNG, LIGHT_PNG and PORTAL (the stand-in's script) from the environment; the program
# finds a signed-in session in its group folder.

import os
import signal
import subprocess
import sys
import time

def photograph(window, path):
    # The window itself: without a window manager the root need not show a dialog's content.
    subprocess.run("xwd -id %s | xwdtopnm 2>/dev/null | pnmtopng > '%s'" % (window, path), shell=True, check=True)


def lightness_at(window, x, y):
    """The lightness (0-255, as Qt counts it) of one pixel of the window, from its picture."""
    picture = subprocess.run("xwd -id %s | xwdtopnm 2>/dev/null" % window, shell=True, check=True,
                             capture_output=True).stdout
    # A binary portable pixmap: "P6", width, height and the largest value, then three bytes a pixel.
    fields, at = [], 2
    while len(fields) < 3:
        while picture[at:at + 1].isspace():
            at += 1
        if picture[at:at + 1] == b"#":
            at = picture.index(b"\n", at) + 1
            continue
        end = at
        while not picture[end:end + 1].isspace():
            end += 1
        fields.append(int(picture[at:end]))
        at = end
    width = fields[0]
    pixel = at + 1 + 3 * (y * width + x)
    red, green, blue = picture[pixel], picture[pixel + 1], picture[pixel + 2]
    return (max(red, green, blue) + min(red, green, blue)) // 2


def settle(drawn):
    """Waits until `drawn` holds, or a minute has gone, and then a moment for the redraw to end: a
    loaded machine may take seconds to open the sheet or to hear the desktop turn."""
    deadline = time.monotonic() + 60
    while not drawn() and time.monotonic() < deadline:
        time.sleep(0.5)
    time.sleep(1)


def window_named(name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name], capture_output=True,
                           text=True).stdout.split()
    if not found:
        raise RuntimeError("no window named %r" % name)
    return found[0]


def sheet_of(acc):
    import pyatspi
    while acc is not None and acc.getRole() not in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW):
        acc = acc.parent
    if acc is None:
        raise RuntimeError("the title is in no window")
    return acc


def extents(acc, within):
    """The object's place inside the window `within`."""
    import pyatspi
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    origin = within.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return "%d %d %d %d" % (box.x - origin.x, box.y - origin.y, box.width, box.height)


def main():
    import pyatspi

    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from accessibility_walk import act, find, launch, log, on_the_bus, stop

    portal = subprocess.Popen([sys.executable, os.environ["PORTAL"]], stdout=subprocess.PIPE, text=True)
    if portal.stdout.readline().strip() != "portal: ready":
        log("the portal stand-in did not start")
        return 2
    process = launch("olvarplanner://boards")
    try:
        app = on_the_bus(process)
        archive = find(app, pyatspi.ROLE_PUSH_BUTTON, "Archive")
        # The board comes in over the network after the window shows.
        time.sleep(4)
        act(archive, "Press")
        title = find(app, pyatspi.ROLE_LABEL, "Archive")
        sheet = sheet_of(title)
        window = window_named("Archive")
        place = [int(n) for n in extents(title, sheet).split()]
        settle(lambda: lightness_at(window, place[0], place[1]) <= 80)
        photograph(window, os.environ["DARK_PNG"])
        log("DARK_TITLE " + extents(title, sheet))
        os.kill(portal.pid, signal.SIGUSR1)
        log(portal.stdout.readline().strip())
        settle(lambda: lightness_at(window, place[0], place[1]) >= 180)
        photograph(window, os.environ["LIGHT_PNG"])
        log("LIGHT_TITLE " + extents(title, sheet))
        act(find(app, pyatspi.ROLE_PUSH_BUTTON, "Done"), "Press")
        return 0
    finally:
        stop(process, 30)
        portal.terminate()


if __name__ == "__main__":
    sys.exit(main())
