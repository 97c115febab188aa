#!/usr/bin/env python3
# A card's voice notes in the running program, as a user meets them: the card opens in the boards
# screen's panel, Record is clicked with the pointer, a few seconds of the microphone are taken,
# Stop is clicked, the new note's row comes up, and its play button plays it to the end from the
# media host. The controls are found by their accessible names and clicked where they are drawn;
# the section is photographed with no note, recording, and with the note playing.
#
# Run inside a virtual display and a session bus of its own (xvfb-run, dbus-run-session). Reads
# PROGRAM, CARD (the card's id), APPEARANCE, PICTURES (a folder) and FLAGS (a folder: it writes
# "recorded" there once the row shows, and waits for "stored", which the caller writes once the
# server holds the note and its audio) from the environment; PULSE_SERVER names the sound server.

import os
import subprocess
import sys
import time

import pyatspi

# The walk's helpers are read from the source tree, which stays as it was checked out.
sys.dont_write_bytecode = True
from accessibility_walk import find, log, on_the_bus, stop, walk, windows

PLAY = "Play voice note"
PAUSE = "Pause voice note"


def launch(link):
    env = dict(os.environ)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env["QT_ACCESSIBILITY"] = "1"
    return subprocess.Popen([os.environ["PROGRAM"], "-qwindowgeometry", "1400x1500+0+0", link], env=env)


def click(acc, from_left=None):
    """A real click of the pointer where the control is drawn: in its middle, or as far from its
    left edge as given."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x = box.x + (box.width // 2 if from_left is None else from_left)
    y = box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    log("clicked %r at %d,%d" % (acc.name, x, y))


def photograph(name):
    path = os.path.join(os.environ["PICTURES"], "voice-real-%s-%s.png" % (name, os.environ["APPEARANCE"]))
    subprocess.run("xwd -root -display %s | xwdtopnm 2>/dev/null | pnmtopng > '%s'" % (os.environ["DISPLAY"], path),
                   shell=True, check=True)
    log("photographed %s" % path)


def named(app, name):
    """The showing controls with the name, in every window."""
    return [acc for window in windows(app) for acc in walk(window) if acc.name == name]


def wait_until(condition, timeout, what):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if condition():
            return
        time.sleep(0.2)
    raise RuntimeError("%s never happened" % what)


def streams_of(pid):
    """How many streams the program plays into the sound server."""
    listed = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True).stdout
    return listed.count('application.process.id = "%d"' % pid)


def main():
    process = launch("olvarplanner://boards/card/" + os.environ["CARD"])
    flags = os.environ["FLAGS"]
    try:
        app = on_the_bus(process)
        record = find(app, pyatspi.ROLE_PUSH_BUTTON, "Record voice note")
        # The card's panel fills in as its sections load.
        time.sleep(3)
        photograph("empty")

        click(record)
        stop_button = find(app, pyatspi.ROLE_PUSH_BUTTON, "Stop", timeout=30)
        time.sleep(3)
        photograph("recording")
        click(stop_button)

        play = find(app, pyatspi.ROLE_PUSH_BUTTON, PLAY, timeout=90)
        log("the note's row is on screen")
        open(os.path.join(flags, "recorded"), "w").close()
        wait_until(lambda: os.path.exists(os.path.join(flags, "stored")), 60, "the note on the server")

        # Played from the media host: fetched on the press, then heard until its end. The round
        # button leads the row, 12 points in; the track beside it seeks.
        click(play, from_left=12 + 18)
        wait_until(lambda: named(app, PAUSE), 60, "playing the note")
        wait_until(lambda: streams_of(process.pid) > 0, 30, "a stream on the sound server")
        photograph("playing")
        log("playing, %d stream(s) on the sound server" % streams_of(process.pid))
        wait_until(lambda: not named(app, PAUSE) and named(app, PLAY), 60, "the end of the note")
        log("played to the end")
    finally:
        stop(process)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:
        log("failed: %s" % error)
        sys.exit(2)
