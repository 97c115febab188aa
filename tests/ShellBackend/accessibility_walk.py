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
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

STEP_TIMEOUT = 120
# libatspi gives an application 800 ms to answer a call; a sanitized build on a loaded machine can
# take seconds to open a card or a menu, and the call would fail although the program is well.
pyatspi.setTimeout(60000, 120000)
# Qt reads a one-line field as text, a password field as password text.
FIELD = (pyatspi.ROLE_ENTRY, pyatspi.ROLE_TEXT)
problems = []


def log(text):
    print(text, flush=True)


def states(acc):
    try:
        return acc.getState()
    except Exception:
        return None


def showing(acc):
    s = states(acc)
    return s is not None and s.contains(pyatspi.STATE_SHOWING)


def children(acc):
    try:
        return [acc.getChildAtIndex(i) for i in range(acc.childCount)]
    except Exception:
        return []


def walk(acc, depth=0):
    """Every showing object under acc, acc included."""
    if acc is None or depth > 60 or not showing(acc):
        return
    yield acc
    for child in children(acc):
        yield from walk(child, depth + 1)


def application(process):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.get_process_id() == process.pid:
                return app
        except Exception:
            continue
    return None


def role(acc):
    """The object's role, or None once it has left the bus."""
    try:
        return acc.getRole()
    except Exception:
        return None


def windows(app):
    return [w for w in children(app) if w is not None and showing(w)]


def find(app, role, name, timeout=STEP_TIMEOUT, inside=None):
    """The first showing object of the role (or one of the roles) and name, waiting for it."""
    roles = role if isinstance(role, tuple) else (role,)
    deadline = time.time() + timeout
    while time.time() < deadline:
        roots = [inside] if inside is not None else windows(app)
        for root in roots:
            for acc in walk(root):
                try:
                    if acc.getRole() in roles and acc.name == name:
                        return acc
                except Exception:
                    continue
        time.sleep(0.5)
    shown = []
    for root in ([inside] if inside is not None else windows(app)):
        for acc in walk(root):
            shown.append("%s %r" % (acc.getRoleName(), acc.name))
    raise RuntimeError("no %s named %r among: %s" % (roles, name, "; ".join(shown[:150])))


def act(acc, action):
    actions = acc.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i).lower() == action.lower():
            actions.doAction(i)
            return
    names = [actions.getName(i) for i in range(actions.nActions)]
    raise RuntimeError("%r offers no %s, only %s" % (acc.name, action, names))


def heard_after(action, event_name, wanted, timeout=30):
    """Runs the action and returns the first source of the event (such as
    "object:state-changed:focused") that is set and wanted, as a screen reader hears of it."""
    heard = []
    found = []

    def on_event(event):
        try:
            if event.detail1 != 1:
                return
            if wanted(event.source):
                found.append(event.source)
                pyatspi.Registry.stop()
                return
            heard.append("%s %r" % (event.source.getRoleName(), event.source.name))
        except Exception:
            pass

    pyatspi.Registry.registerEventListener(on_event, event_name)
    GLib.timeout_add_seconds(timeout, lambda: pyatspi.Registry.stop() or False)
    GLib.idle_add(lambda: action() or False)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_event, event_name)
    if not found:
        raise RuntimeError("nothing looked for came with %s; it came from: %s" % (event_name, "; ".join(heard)))
    return found[0]


def popup_after(acc, action, timeout=30):
    """Runs the action and returns the menu it pops up. Popup menus are no window of the
    application's, so a screen reader meets them as they show, and so does this."""
    return heard_after(lambda: act(acc, action), "object:state-changed:showing",
                       lambda source: source.getRole() in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU), timeout)


def menu_entry(acc, name, depth=0):
    """A menu entry by name anywhere under acc, shown or not."""
    if acc is None or depth > 6:
        return None
    if role(acc) == pyatspi.ROLE_MENU_ITEM and acc.name == name:
        return acc
    for child in children(acc):
        found = menu_entry(child, name, depth + 1)
        if found is not None:
            return found
    return None


def write(acc, text):
    acc.queryEditableText().setTextContents(text)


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


def wait_file(path, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.path.exists(path):
            return True
        time.sleep(0.5)
    return False


def launch(link, geometry=None):
    """Starts PROGRAM on the link, readable on the accessibility bus; its window placed and sized
    as the geometry says (such as "1400x1500+0+0"), when one is given."""
    env = dict(os.environ)
    env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
    env["QT_ACCESSIBILITY"] = "1"
    placed = ["-qwindowgeometry", geometry] if geometry else []
    return subprocess.Popen([os.environ["PROGRAM"]] + placed + [link], env=env)


def click(acc, from_left=None):
    """A real click of the pointer where the control is drawn: in its middle, or as far from its
    left edge as given."""
    box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x = box.x + (box.width // 2 if from_left is None else from_left)
    y = box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    log("clicked %r at %d,%d" % (acc.name, x, y))


def photograph(prefix, name):
    """The whole display, as PICTURES/<prefix>-<name>-<APPEARANCE>.png."""
    path = os.path.join(os.environ["PICTURES"], "%s-%s-%s.png" % (prefix, name, os.environ["APPEARANCE"]))
    subprocess.run("xwd -root -display %s | xwdtopnm 2>/dev/null | pnmtopng > '%s'" % (os.environ["DISPLAY"], path),
                   shell=True, check=True)
    log("photographed %s" % path)


def named(app, name):
    """The showing controls with the name, in every window."""
    return [acc for window in windows(app) for acc in walk(window) if acc.name == name]


def ending_with(app, suffix):
    """The first showing object whose name ends with the text, in every window."""
    for window in windows(app):
        for acc in walk(window):
            try:
                if (acc.name or "").endswith(suffix):
                    return acc
            except Exception:
                continue
    return None


def flag(name):
    """Tells the suite, through a file in FLAGS, that a step is done."""
    open(os.path.join(os.environ["FLAGS"], name), "w").close()


def wait_flag(name, timeout=90):
    """Waits for the suite to write a file in FLAGS, once the server holds what a step changed."""
    if not wait_file(os.path.join(os.environ["FLAGS"], name), timeout):
        raise RuntimeError("%s never came" % name)


def wait_until(condition, timeout, what):
    """What the condition gave once it held."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.2)
    raise RuntimeError("%s never happened" % what)


def stop(process, patience=15):
    """Ends the program, by force when it does not end by itself in time."""
    process.terminate()
    try:
        process.wait(patience)
    except subprocess.TimeoutExpired:
        process.kill()


def on_the_bus(process):
    """The program's application object on the bus, once it is there."""
    deadline = time.time() + STEP_TIMEOUT
    while time.time() < deadline:
        if process.poll() is not None:
            raise RuntimeError("the program ended with %s" % process.returncode)
        app = application(process)
        if app is not None:
            log("on the bus as %r" % app.name)
            return app
        time.sleep(0.5)
    raise RuntimeError("the program never came onto the bus")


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
        # The sheet's objects leave the bus as it closes: a walk meanwhile can meet one already gone.
        wait_until(lambda: not showing(done), STEP_TIMEOUT, "the archive sheet to close")

        # Settings, from the menu bar: its menus are read while closed, as a screen reader does.
        settings = None
        for window in windows(app):
            for acc in walk(window):
                if role(acc) == pyatspi.ROLE_MENU_BAR:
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
