# What the walks of the real program share: the program started on a link where the accessibility
# bus reads it, its controls found by their accessible names, used where they are drawn or through
# their actions, the display photographed, and the flags a walk trades with the suite that runs it.
# A walk runs inside a virtual display and a session bus of its own (Xvfb, dbus-run-session) and
# reads PROGRAM, and where it photographs APPEARANCE and PICTURES, and where it trades flags FLAGS,
# from the environment.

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
    if acc.getRole() == pyatspi.ROLE_MENU_ITEM and acc.name == name:
        return acc
    for child in children(acc):
        found = menu_entry(child, name, depth + 1)
        if found is not None:
            return found
    return None


def write(acc, text):
    acc.queryEditableText().setTextContents(text)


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


def named(app, name, roles=None):
    """The showing controls with the name (and one of the roles, when given), in every window."""
    return [acc for window in windows(app) for acc in walk(window)
            if acc.name == name and (roles is None or acc.getRole() in roles)]


def wait_until(condition, timeout, what):
    """What the condition answers once it holds, waited for."""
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


def xdotool(*arguments):
    """xdotool on the display, which must succeed; what it printed."""
    return subprocess.run(["xdotool"] + [str(a) for a in arguments], check=True, capture_output=True,
                          text=True).stdout


def focus_window(title="^Olvar Planner$", timeout=20):
    """Gives the keyboard to the program's shown window whose title matches, as a window manager
    would on a click; without one the display gives it to nobody. Answers the window."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], capture_output=True,
                               text=True).stdout.split()
        if found and subprocess.run(["xdotool", "windowfocus", "--sync", found[0]]).returncode == 0:
            return found[0]
        time.sleep(0.25)
    raise RuntimeError("no window titled %r took the keyboard" % title)


def text_of(acc):
    """The text a field holds; nothing when it holds none."""
    try:
        text = acc.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return None


def flag(name):
    """Tells the suite a step is done, by a file in FLAGS."""
    open(os.path.join(os.environ["FLAGS"], name), "w").close()
    log("flag %s" % name)


def flagged(name):
    """The suite has told the walk to go on."""
    return os.path.exists(os.path.join(os.environ["FLAGS"], name))


def run(main):
    """Ends the walk with what main answered, or with 2 once a step failed, said on the way out."""
    try:
        sys.exit(main())
    except Exception as error:
        log("failed: %s" % error)
        sys.exit(2)
