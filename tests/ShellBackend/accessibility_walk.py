#!/usr/bin/env python3
# Drives the real program through the accessibility bus as a screen reader user would, by
# accessible names and actions only: signs in, creates a board and a card, moves the card to
# another stage, opens it and renames it; and looks for controls that take the keyboard but have
# no name on the sign-in screen, the board, the inspector, the archive sheet and settings.
#
# Run inside a virtual display and a session bus of its own (Xvfb, dbus-run-session). Reads
# PROGRAM, EMAIL, PASSWORD, NEW_TITLE and FLAGS (a folder: it writes "renamed" there and waits for
# "saved", which the caller writes once the server holds the new title) from the environment.

import os
import sys
import time

import pyatspi

# The walk's helpers are read from the source tree, which stays as it was checked out.
sys.dont_write_bytecode = True
from program_walk import (FIELD, STEP_TIMEOUT, act, find, launch, log, menu_entry, on_the_bus, popup_after, states,
                          stop, walk, wait_file, windows, write)

problems = []


def audit(app, place):
    """Controls that take the keyboard, are on screen and have no name."""
    found = 0
    for window in windows(app):
        for acc in walk(window):
            s = states(acc)
            if s is None or not s.contains(pyatspi.STATE_FOCUSABLE):
                continue
            if not (acc.name or "").strip():
                parent = acc.parent
                problems.append("%s: unnamed %s (in %s %r)" % (place, acc.getRoleName(), parent.getRoleName() if parent else "-", parent.name if parent else ""))
                found += 1
    log("looked at %s: %d unnamed" % (place, found))


def main():
    # Started on the Boards section, where the walk goes on after signing in.
    process = launch("olvarplanner://boards")
    flags = os.environ["FLAGS"]
    new_title = os.environ["NEW_TITLE"]
    try:
        app = on_the_bus(process)

        # Sign in.
        email = find(app, FIELD, "Email")
        password = find(app, FIELD + (pyatspi.ROLE_PASSWORD_TEXT,), "Password")
        audit(app, "sign-in screen")
        write(email, os.environ["EMAIL"])
        write(password, os.environ["PASSWORD"])
        log_in = find(app, pyatspi.ROLE_PUSH_BUTTON, "Log in")
        act(log_in, "Press")
        log("sign-in sent")
        # The human check runs in a web engine first, slowly on a loaded machine; a user would press
        # again when it gives up, and so does this, once a minute.
        create = None
        for attempt in range(7):
            try:
                create = find(app, pyatspi.ROLE_PUSH_BUTTON, "Create a board", timeout=60 if attempt < 6 else 5)
                break
            except RuntimeError:
                try:
                    act(find(app, pyatspi.ROLE_PUSH_BUTTON, "Log in", timeout=1), "Press")
                    log("sign-in sent again")
                except RuntimeError:
                    pass
        if create is None:
            raise RuntimeError("never signed in")

        # A board, and a card in its first stage.
        act(create, "Press")
        idea = find(app, pyatspi.ROLE_LIST, "Idea")
        act(find(app, pyatspi.ROLE_PUSH_BUTTON, "Add a card to Idea"), "Press")
        title = find(app, FIELD, "Card title")
        write(title, "Accessible card")
        sheet = title
        while sheet is not None and sheet.getRole() not in (pyatspi.ROLE_DIALOG, pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW):
            sheet = sheet.parent
        act(find(app, pyatspi.ROLE_PUSH_BUTTON, "Add", inside=sheet), "Press")
        tile = find(app, pyatspi.ROLE_LIST_ITEM, "Accessible card", inside=idea)
        log("card created")
        audit(app, "board")

        # Move it through the tile's menu.
        menu = popup_after(tile, "ShowMenu")
        move_to = find(app, (pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM), "Move to", inside=menu)
        stages = popup_after(move_to, "ShowMenu")
        act(find(app, pyatspi.ROLE_MENU_ITEM, "Scripting", inside=stages), "Press")
        scripting = find(app, pyatspi.ROLE_LIST, "Scripting")
        tile = find(app, pyatspi.ROLE_LIST_ITEM, "Accessible card", inside=scripting)
        log("card moved")

        # Open it and rename it.
        act(tile, "Press")
        field = None
        deadline = time.time() + STEP_TIMEOUT
        while field is None and time.time() < deadline:
            for window in windows(app):
                for acc in walk(window):
                    if acc.name == "Card title" and acc.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
                        field = acc
            time.sleep(0.5)
        if field is None:
            raise RuntimeError("the inspector never showed the card's title")
        audit(app, "inspector")
        write(field, new_title)
        open(os.path.join(flags, "renamed"), "w").close()
        if not wait_file(os.path.join(flags, "saved"), 90):
            raise RuntimeError("the new title never reached the server")
        log("card renamed")

        # The archive sheet.
        act(find(app, pyatspi.ROLE_PUSH_BUTTON, "Archive"), "Press")
        done = find(app, pyatspi.ROLE_PUSH_BUTTON, "Done")
        audit(app, "archive sheet")
        act(done, "Press")

        # Settings, from the menu bar: its menus are read while closed, as a screen reader does.
        settings = None
        for window in windows(app):
            for acc in walk(window):
                if acc.getRole() == pyatspi.ROLE_MENU_BAR:
                    settings = settings or menu_entry(acc, "Settings\u2026")
        if settings is None:
            raise RuntimeError("the menu bar has no Settings\u2026")
        act(settings, "Press")
        find(app, pyatspi.ROLE_PAGE_TAB, "Notifications")
        audit(app, "settings")
    finally:
        stop(process)

    for problem in problems:
        log(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Exception as error:
        log("failed: %s" % error)
        for problem in problems:
            log(problem)
        sys.exit(2)
