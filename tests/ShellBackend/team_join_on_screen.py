#!/usr/bin/env python3
# A team made on one machine, as its owner meets it in the running program: the workspace made on
# the web page is chosen in the sidebar's switcher, a teammate is invited from the Team screen,
# the Team screen lists them once they have joined through the link, their message in the board
# chat arrives while it is open, and their role is changed from their row's menu. Controls are
# found by their accessible names (the switcher by its row); the Team screen and the chat are
# photographed.
#
# Run inside a virtual display and a session bus of its own (Xvfb, dbus-run-session). Reads
# PROGRAM, FIRST (the workspace the program opens on), WORKSPACE (the one to switch to), INVITEE
# (an address), MEMBER (the invitee's name), MESSAGE (what they will write), APPEARANCE, PICTURES
# and FLAGS from the environment. In FLAGS it writes "switch-<n>" (holding the workspace chosen in
# the n-th switch), "invited", "chat-open" and "role-changed", and waits for "switch-<n>-stored",
# "joined" and "role-stored", which the caller writes once the server holds each change.

import os
import subprocess
import sys
import time

import pyatspi

sys.dont_write_bytecode = True
from accessibility_walk import (act, click, ending_with, find, flag, heard_after, launch, log, on_the_bus,
                                photograph, popup_after, stop, wait_flag, wait_until, walk)


def section(app, name, shows):
    """Opens a section from the sidebar with the pointer; the control named `shows` on its screen.
    When the screen does not come, the click is made again, as a person would."""
    for attempt in range(5):
        click(find(app, pyatspi.ROLE_LIST_ITEM, name, timeout=60, inside=find(app, pyatspi.ROLE_LIST, "Sections")))
        try:
            return find(app, pyatspi.ROLE_PUSH_BUTTON, shows, timeout=20)
        except RuntimeError:
            log("%s did not open yet" % name)
    return find(app, pyatspi.ROLE_PUSH_BUTTON, shows, timeout=20)


def switcher_row(app, current):
    """The switcher's row of the sections list, named `current`; with no workspace active it reads
    "Workspace", as does the header above it, so the row is told apart by its description."""
    deadline = time.time() + 90
    while time.time() < deadline:
        for acc in walk(find(app, pyatspi.ROLE_LIST, "Sections", timeout=90)):
            try:
                if acc.getRole() == pyatspi.ROLE_LIST_ITEM and acc.name == current \
                        and acc.description == "Switch workspace":
                    return acc
            except Exception:
                continue
        time.sleep(0.5)
    raise RuntimeError("the workspace switcher never read %r" % current)


def switch(app, current, target, round_):
    """Chooses the target in the sidebar's workspace switcher as a screen reader does: the
    switcher is the sections list's row named with the current workspace, and Press opens its
    menu. The entry is clicked with the pointer: a menu closed through the bus leaves the next
    click of the pointer to the menu. Waits until the server holds the choice."""
    row = switcher_row(app, current)
    chosen = None
    # The switcher takes no press while a switch is still loading the workspace, and a loaded
    # machine can open its menu late: each try looks at the menu it opened.
    for attempt in range(5):
        try:
            menu = heard_after(lambda: act(row, "Press"), "object:state-changed:showing",
                               lambda source: source.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU), 60)
            chosen = find(app, pyatspi.ROLE_MENU_ITEM, target + " \u2014 Owner", inside=menu, timeout=10)
            break
        except RuntimeError as error:
            log("the switcher's menu is not open yet: %s" % error)
    if chosen is None:
        raise RuntimeError("the workspace switcher never offered %r" % target)
    click(chosen)
    name = "switch-%d" % round_
    with open(os.path.join(os.environ["FLAGS"], name), "w") as record:
        record.write(target)
    wait_flag(name + "-stored")
    log("switched to %r" % target)


def main():
    process = launch("olvarplanner://boards", "1280x860+0+0")
    workspace = os.environ["WORKSPACE"]
    try:
        app = on_the_bus(process)

        # The program opens on the first workspace; the other one is in the switcher's menu.
        switch(app, os.environ["FIRST"], workspace, 1)

        # Invite from the Team screen.
        act(section(app, "Team", "Invite member"), "Press")
        address = find(app, (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY), "Email")
        address.queryEditableText().setTextContents(os.environ["INVITEE"])
        click(find(app, pyatspi.ROLE_PUSH_BUTTON, "Editor"))
        act(find(app, pyatspi.ROLE_PUSH_BUTTON, "Send"), "Press")
        act(find(app, pyatspi.ROLE_PUSH_BUTTON, "Done", timeout=60), "Press")
        flag("invited")
        wait_flag("joined", 120)
        log("the invitation was accepted")

        # The Team screen, left open, moves the accepted invitation to the members by itself.
        find(app, pyatspi.ROLE_PUSH_BUTTON, "Actions for " + os.environ["MEMBER"], timeout=30)
        time.sleep(1)
        photograph("team-join-real", "team")

        # The shared board's chat, open while the teammate writes.
        act(section(app, "Boards", "Board chat"), "Press")
        find(app, (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY), "Message")
        flag("chat-open")
        bubble = wait_until(lambda: ending_with(app, ": " + os.environ["MESSAGE"]), 60, "the teammate's message")
        log("the bubble reads %r" % bubble.name)
        time.sleep(1)
        photograph("team-join-real", "chat")
        subprocess.run(["xdotool", "key", "Escape"], check=True)

        # A new role from the member's row.
        actions = section(app, "Team", "Actions for " + os.environ["MEMBER"])
        menu = popup_after(actions, "Press")
        roles = popup_after(find(app, (pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM), "Change role", inside=menu),
                            "ShowMenu")
        act(find(app, pyatspi.ROLE_MENU_ITEM, "Viewer", inside=roles), "Press")
        flag("role-changed")
        wait_flag("role-stored")
        log("the member is a viewer now")
    finally:
        stop(process)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:
        log("failed: %s" % error)
        sys.exit(2)
