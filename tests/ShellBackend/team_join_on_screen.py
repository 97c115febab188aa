#!/usr/bin/env python3
# A team made on one machine, as its owner meets it in the running program: the workspace made on
# the web page is chosen in the sidebar's switcher, a teammate is invited from the Team screen,
# the Team screen lists them once they have joined through the link, their message in the board
# chat arrives while it is open, and their role is changed from their row's menu. Controls are
# found by their accessible names; the Team screen and the chat are photographed.
#
# Run inside a virtual display and a session bus of its own (Xvfb, dbus-run-session). Reads
# PROGRAM, FIRST (the workspace the program opens on), WORKSPACE (the one to switch to), INVITEE
# (an address), MEMBER (the invitee's name), MESSAGE (what they will write), APPEARANCE, PICTURES
# and FLAGS from the environment. In FLAGS it writes "switched", "invited", "chat-open" and
# "role-changed", and waits for "switch-stored", "joined" and "role-stored", which the caller
# writes once the server holds each change.

import os
import subprocess
import sys
import time

import pyatspi

sys.dont_write_bytecode = True
from accessibility_walk import (act, click, find, launch, log, on_the_bus, photograph, popup_after, stop, walk,
                                windows)


def flag(name):
    open(os.path.join(os.environ["FLAGS"], name), "w").close()


def wait_flag(name, timeout=90):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(os.path.join(os.environ["FLAGS"], name)):
            return
        time.sleep(0.3)
    raise RuntimeError("%s never came" % name)


def ending_with(app, suffix):
    for window in windows(app):
        for acc in walk(window):
            try:
                if (acc.name or "").endswith(suffix):
                    return acc
            except Exception:
                continue
    return None


def section(app, name):
    click(find(app, pyatspi.ROLE_LIST_ITEM, name, timeout=60))


def switch(app, current, target):
    """Chooses the target in the sidebar's workspace switcher, which reads the current one."""
    switcher = find(app, pyatspi.ROLE_PUSH_BUTTON, current, timeout=90)
    menu = popup_after(switcher, "Press")
    act(find(app, pyatspi.ROLE_MENU_ITEM, target + " \u2014 Owner", inside=menu), "Press")
    find(app, pyatspi.ROLE_PUSH_BUTTON, target, timeout=60)
    log("switched from %r to %r" % (current, target))


def main():
    process = launch("olvarplanner://boards", "1280x860+0+0")
    workspace = os.environ["WORKSPACE"]
    try:
        app = on_the_bus(process)

        # The switcher shows the workspace the program opened on; the other one is in its menu.
        switch(app, os.environ["FIRST"], workspace)
        flag("switched")
        wait_flag("switch-stored")
        log("switched to %r" % workspace)

        # Invite from the Team screen.
        section(app, "Team")
        act(find(app, pyatspi.ROLE_PUSH_BUTTON, "Invite member", timeout=60), "Press")
        address = find(app, (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY), "Email")
        address.queryEditableText().setTextContents(os.environ["INVITEE"])
        click(find(app, pyatspi.ROLE_PUSH_BUTTON, "Editor"))
        act(find(app, pyatspi.ROLE_PUSH_BUTTON, "Send"), "Press")
        act(find(app, pyatspi.ROLE_PUSH_BUTTON, "Done", timeout=60), "Press")
        flag("invited")
        wait_flag("joined", 120)
        log("the invitation was accepted")

        # The Team screen loads once per workspace visit: away to the other workspace and back, it
        # lists the new member.
        switch(app, workspace, os.environ["FIRST"])
        switch(app, os.environ["FIRST"], workspace)
        section(app, "Team")
        find(app, pyatspi.ROLE_PUSH_BUTTON, "Actions for " + os.environ["MEMBER"], timeout=60)
        time.sleep(1)
        photograph("team-join-real", "team")

        # The shared board's chat, open while the teammate writes.
        section(app, "Boards")
        act(find(app, pyatspi.ROLE_PUSH_BUTTON, "Board chat", timeout=60), "Press")
        find(app, (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY), "Message")
        flag("chat-open")
        deadline = time.time() + 60
        bubble = None
        while bubble is None and time.time() < deadline:
            bubble = ending_with(app, ": " + os.environ["MESSAGE"])
            time.sleep(0.3)
        if bubble is None:
            raise RuntimeError("the teammate's message never arrived")
        log("the bubble reads %r" % bubble.name)
        time.sleep(1)
        photograph("team-join-real", "chat")
        subprocess.run(["xdotool", "key", "Escape"], check=True)

        # A new role from the member's row.
        section(app, "Team")
        actions = find(app, pyatspi.ROLE_PUSH_BUTTON, "Actions for " + os.environ["MEMBER"], timeout=60)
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
