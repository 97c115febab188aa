#!/usr/bin/env python3
# A card's script in the running program, as a writer meets it: the card opens in the boards
# screen's panel, the pointer clicks into the script, a line is typed on the keyboard with a word
# made bold from the toolbar, and the card saves it. Then focus mode opens and closes. Then the
# server refuses the card's saves: another line is typed straight after focus mode closes, the save
# fails and says so in an alert, the line stays in the editor, and once the server takes saves again
# the card's Save button stores it. Then the format shortcuts mark words of a third line and tick the
# to-do line's box, and a picture is pasted from the clipboard. The controls are found by their
# accessible names and clicked where they are drawn; the field, focus mode, the failed save, the
# shortcuts' marks and the pasted picture are photographed.
#
# Run inside a virtual display and a session bus of its own (Xvfb, dbus-run-session). Reads
# PROGRAM, CARD (the card's id), APPEARANCE, PICTURES (a folder), FLAGS (a folder) and PASTED (a
# PNG file) from the environment. It writes "typed" once the first line is typed and waits for
# "refusing"; writes "retyped" once the second line is typed and waits for "refused"; writes
# "failed" once it has seen the failed save and waits for "restored"; writes "saved" once Save has
# stored the line and waits for "stored"; writes "formatted" once the shortcuts are pressed and
# waits for "checked"; writes "pasted" once the picture is pasted and waits for "uploaded". The
# caller checks the server at each step and writes the flags it waits for.

import os
import subprocess
import sys
import time

import pyatspi

# The walk's helpers are read from the source tree, which stays as it was checked out.
sys.dont_write_bytecode = True
from accessibility_walk import act, click, find, launch, log, named, on_the_bus, photograph, stop, walk, wait_file, \
    wait_until
from home_keyboard import focus_window

FLAG_PATIENCE = 120
# Qt reads the editor as text; some versions as an entry.
FIELD = (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)
# A message box reads as an alert; some versions as a dialog.
ALERT = (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "80"] + list(names), check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "60", text], check=True)
    log("typed %r" % text)


def above(app, name, anchor):
    """Of the controls with the name (the script and the shoot notes each have a toolbar), the one
    nearest above the anchor: the anchor's own field's."""
    top = anchor.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y
    best = None
    for acc in named(app, name):
        y = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).y
        if y < top and (best is None or y > best[0]):
            best = (y, acc)
    if best is None:
        raise RuntimeError("no %r above the script" % name)
    return best[1]


def editors(app):
    """The script's editors on screen: the panel's, and focus mode's while it is open."""
    return [acc for acc in named(app, "Script") if acc.getRole() in FIELD]


def text_of(acc):
    text = acc.queryText()
    return text.getText(0, text.characterCount)


def clipboard_offers():
    """The kinds of data the clipboard's owner offers."""
    targets = subprocess.run(["xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"], capture_output=True, text=True)
    return targets.stdout.split()


def flag(name):
    open(os.path.join(os.environ["FLAGS"], name), "w").close()
    log("flag %s" % name)


def wait_flag(name):
    if not wait_file(os.path.join(os.environ["FLAGS"], name), FLAG_PATIENCE):
        raise RuntimeError("the caller never wrote %s" % name)


def main():
    process = launch("olvarplanner://boards/card/" + os.environ["CARD"], "1400x1500+0+0")
    try:
        app = on_the_bus(process)
        script = find(app, FIELD, "Script")
        # The card's panel fills in as its sections load, the stored figure's picture with them.
        time.sleep(4)
        bold = above(app, "Bold", script)

        # A line typed at the end of the script, its middle word made bold from the toolbar. With no
        # window manager, the window takes the keyboard only when told to.
        focus_window()
        click(script)
        keys("ctrl+End", "Return")
        type_text("Hook line ")
        click(bold)
        type_text("loud")
        click(bold)
        type_text(".")
        try:
            wait_until(lambda: "Hook line loud." in text_of(script), 30, "the line in the editor")
        except RuntimeError:
            photograph("script-real", "typing-lost")
            raise RuntimeError("the line never reached the editor, which holds %r" % text_of(script))
        # The pause before the editor commits, and the card's own pause before it saves.
        time.sleep(2)
        photograph("script-real", "field")
        flag("typed")

        # Focus mode covers the window with a second editor of the same script; Escape gives the
        # window back, with the keyboard in the script where it was. (The panel's own controls stay
        # on the bus beneath it.)
        click(above(app, "Focus mode", script))
        wait_until(lambda: len(editors(app)) == 2, 30, "focus mode")
        time.sleep(1.5)
        photograph("script-real", "focus")
        keys("Escape")
        wait_until(lambda: len(editors(app)) == 1, 30, "focus mode closed")
        script = editors(app)[0]

        # The server refuses the next save. The line is typed without a click: the keys go where
        # focus mode left the keyboard.
        wait_flag("refusing")
        keys("ctrl+End", "Return")
        type_text("Keep this.")
        try:
            wait_until(lambda: "Keep this." in text_of(script), 30, "the second line in the editor")
        except RuntimeError:
            photograph("script-real", "retyping-lost")
            raise RuntimeError("after focus mode the keys never reached the script, which holds %r" % text_of(script))
        flag("retyped")
        wait_flag("refused")
        # The failure is told over the card, and the line stays where it was typed.
        alert = find(app, ALERT, "Couldn't save card", timeout=60)
        told = [acc.name for acc in walk(alert) if acc.getRole() == pyatspi.ROLE_LABEL and acc.name]
        log("the alert says %r" % told)
        if not told:
            raise RuntimeError("the failed save's alert says nothing")
        if "Keep this." not in text_of(script):
            raise RuntimeError("the refused line left the editor: %r" % text_of(script))
        time.sleep(0.5)
        photograph("script-real", "refused")
        act(find(app, pyatspi.ROLE_PUSH_BUTTON, "OK", inside=alert), "Press")
        wait_until(lambda: not [acc for acc in named(app, "Couldn't save card") if acc.getRole() in ALERT], 30,
                   "the alert closed")
        save = find(app, pyatspi.ROLE_PUSH_BUTTON, "Save", timeout=30)
        if "Keep this." not in text_of(script):
            raise RuntimeError("the refused line left the editor once the alert closed: %r" % text_of(script))
        flag("failed")

        # The server takes saves again: Save stores the line.
        wait_flag("restored")
        click(save)
        wait_until(lambda: not [acc for acc in named(app, "Save") if acc.getRole() == pyatspi.ROLE_PUSH_BUTTON], 60,
                   "the card saved again")
        if "Keep this." not in text_of(script):
            raise RuntimeError("the line left the editor: %r" % text_of(script))
        flag("saved")

        # The format shortcuts on the keyboard: three marks toggled on for a word as it is typed,
        # the fourth laid on a typed word the keyboard selects. Then Ctrl+Return ticks the box of
        # the to-do line beneath the heading.
        wait_flag("stored")
        keys("ctrl+End", "Return")
        type_text("Keys make ")
        for shortcut, word, after in (("ctrl+b", "bold", ", "), ("ctrl+i", "slanted", ", "),
                                      ("ctrl+u", "under", " and struck")):
            keys(shortcut)
            type_text(word)
            keys(shortcut)
            type_text(after)
        keys("shift+ctrl+Left", "ctrl+shift+x")
        line = "Keys make bold, slanted, under and struck"
        try:
            wait_until(lambda: line in text_of(script), 30, "the third line in the editor")
        except RuntimeError:
            photograph("script-real", "shortcut-typing-lost")
            raise RuntimeError("the third line never reached the editor, which holds %r" % text_of(script))
        keys("ctrl+Home", "Down", "ctrl+Return")
        time.sleep(2)
        photograph("script-real", "shortcuts")
        flag("formatted")
        wait_flag("checked")

        # A picture on the clipboard, as an image and nothing else, pasted at the end of the script.
        clipboard = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i",
                                      os.environ["PASTED"]], stdout=subprocess.DEVNULL)
        try:
            wait_until(lambda: "image/png" in clipboard_offers(), 30, "the picture on the clipboard")
            keys("ctrl+End", "ctrl+v")
            flag("pasted")
            wait_flag("uploaded")
        finally:
            stop(clipboard)
        # The figure shows the picture as soon as it is in the script.
        time.sleep(2)
        photograph("script-real", "pasted")
    finally:
        stop(process)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:
        log("failed: %s" % error)
        sys.exit(2)
