#!/usr/bin/env python3
# A card's voice notes in the running program, as a user meets them: the card opens in the boards
# screen's panel, Record is clicked with the pointer, a few seconds of the microphone are taken,
# Stop is clicked, the new note's row comes up, and its play button plays it to the end from the
# media host. The controls are found by their accessible names and clicked where they are drawn;
# the section is photographed with no note, recording, and with the note playing.
#
# Run inside a virtual display and a session bus of its own (Xvfb, dbus-run-session). Reads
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
from accessibility_walk import click, find, launch, log, named, on_the_bus, photograph, stop, wait_until, walk, windows

PLAY = "Play voice note"
PAUSE = "Pause voice note"


def streams_of(pid):
    """How many streams the program plays into the sound server."""
    listed = subprocess.run(["pactl", "list", "sink-inputs"], capture_output=True, text=True).stdout
    return listed.count('application.process.id = "%d"' % pid)


def refused(app):
    """The section's line saying a take could not be recorded, if it shows."""
    return [acc for window in windows(app) for acc in walk(window) if acc.name.startswith("Couldn't record")]


def starting(app):
    """The recording card's clock still says the microphone has given no sound yet."""
    return [acc for window in windows(app) for acc in walk(window) if acc.name == "Getting ready\u2026"]


def main():
    process = launch("olvarplanner://boards/card/" + os.environ["CARD"], "1400x1500+0+0")
    flags = os.environ["FLAGS"]
    try:
        app = on_the_bus(process)
        record = find(app, pyatspi.ROLE_PUSH_BUTTON, "Record voice note")
        # The card's panel fills in as its sections load.
        time.sleep(3)
        photograph("voice-real", "empty")

        # A sound server slow to start on a loaded machine can leave a take with no sound in it,
        # which the program rightly refuses ("Couldn't record — ..."); then the take is made again.
        for attempt in range(3):
            click(find(app, pyatspi.ROLE_PUSH_BUTTON, "Record voice note"))
            stop_button = find(app, pyatspi.ROLE_PUSH_BUTTON, "Stop", timeout=30)
            # A take keeps sound from the microphone's first buffer; its clock runs from there.
            wait_until(lambda: not starting(app), 30, "the microphone's first sound")
            time.sleep(3.4)
            photograph("voice-real", "recording")
            click(stop_button)
            wait_until(lambda: named(app, PLAY) or refused(app), 90, "the take's row or its refusal")
            if not refused(app):
                break
            log("the take was refused: %s" % refused(app)[0].name)
        play = find(app, pyatspi.ROLE_PUSH_BUTTON, PLAY, timeout=30)
        log("the note's row is on screen")
        open(os.path.join(flags, "recorded"), "w").close()
        wait_until(lambda: os.path.exists(os.path.join(flags, "stored")), 60, "the note on the server")

        # Played from the media host: fetched on the press, then heard until its end. The round
        # button leads the row, 12 points in; the track beside it seeks.
        click(play, from_left=12 + 18)
        wait_until(lambda: named(app, PAUSE), 60, "playing the note")
        wait_until(lambda: streams_of(process.pid) > 0, 30, "a stream on the sound server")
        photograph("voice-real", "playing")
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
