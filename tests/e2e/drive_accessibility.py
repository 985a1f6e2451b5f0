"""Reads the installed program as a screen reader reads it, through the
AT-SPI accessibility bus that this driver starts on the test's private
session bus (at-spi2-core), with python3-pyatspi as the client: the
toolbar's named buttons, one list item per reminder named with its title,
and the completion check box of a card whose action completes the reminder
in the store. Then the keyboard alone: a reminder typed and made with Enter,
its card reached with Tab and completed with Space, and the settings dialog
opened with Ctrl+, and closed with Escape.

Usage: drive_accessibility.py INSTALL_DIR WORK_DIR
"""

import os
import subprocess
import sys
import time

from e2e_support import Cli, check, finish, keep_artifacts, poll, require, stop, tail, xdotool
from x_windows import Screen

INSTALL = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
KORVANTA = os.path.join(INSTALL, "korvanta")
cli = Cli(os.path.join(INSTALL, "korvanta-cli"))
BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"

# Made before the start, so the list is known: (line, title).
FIXTURE = [("buy bread in 3 hours", "buy bread"), ("call mom tomorrow at 9", "call mom")]
TOOLBAR_NAMES = ["Visual theme & font", "Color mode", "Sync disabled", "Trash", "Settings (Ctrl+,)"]
TYPE_DELAY_MS = "60"

os.makedirs(WORK, exist_ok=True)
env = dict(os.environ)
# Qt talks to the accessibility bus only when asked; a screen reader's
# desktop asks through a setting this private session does not have.
env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
cli("settings", "set", "lang", "en", env=env)
for line, _title in FIXTURE:
    cli("add", line, env=env)

# The accessibility bus of this session: its own dbus-daemon, found through
# org.a11y.Bus on the private session bus, with the registry on it.
# The launcher reads its settings schema; the session's data folders are
# empty on purpose, so it is pointed at the installed schemas alone.
launcher_env = dict(env, GSETTINGS_SCHEMA_DIR="/usr/share/glib-2.0/schemas", GSETTINGS_BACKEND="memory")
launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], env=launcher_env, stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(WORK, "at-spi.err"), "wb"))


def bus_ready():
    listed = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
                            capture_output=True, text=True, timeout=10)
    return "boolean true" in listed.stdout


if not poll(bus_ready, 10, 0.1):
    print(f"FAIL the accessibility bus did not start: {tail(os.path.join(WORK, 'at-spi.err'))}", flush=True)
    sys.exit(1)

import pyatspi  # noqa: E402  (after the bus exists)

program = subprocess.Popen([KORVANTA], env=env, stdout=subprocess.DEVNULL,
                           stderr=open(os.path.join(WORK, "korvanta.err"), "wb"), stdin=subprocess.DEVNULL)
SCREEN = Screen()
window = None
app = None


def walk(node, depth=0):
    """Every accessible below node, depth first, as the reader meets them."""
    if node is None or depth > 60:
        return
    yield node
    for i in range(node.childCount):
        try:
            child = node.getChildAtIndex(i)
        except Exception:  # a node that went away while we looked
            continue
        yield from walk(child, depth + 1)


def named(role):
    return [(node.name or "") for node in walk(app) if node.getRole() == role]


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        candidate = desktop.getChildAtIndex(i)
        if candidate is not None and candidate.get_process_id() == program.pid:
            return candidate
    return None


@check("the program appears on the accessibility bus")
def appears():
    global window, app
    found = poll(lambda: SCREEN.main_windows(program.pid), 30)
    require(found, f"no window within 30 s; stderr:\n{tail(os.path.join(WORK, 'korvanta.err'))}")
    window = found[0]
    app = poll(find_app, 20, 0.3)
    require(app, f"the program is not on the accessibility bus; at-spi:\n{tail(os.path.join(WORK, 'at-spi.err'))}")
    # The list is built after the first frame.
    require(poll(lambda: len(named(pyatspi.ROLE_LIST_ITEM)) >= len(FIXTURE), 10, 0.3),
            f"no list items; buttons: {named(pyatspi.ROLE_PUSH_BUTTON)}")


@check("the toolbar's buttons are named by their tooltips")
def toolbar_named():
    require(app, "no application")
    buttons = named(pyatspi.ROLE_PUSH_BUTTON)
    missing = [name for name in TOOLBAR_NAMES if name not in buttons]
    require(not missing, f"no button named {missing}; buttons: {buttons}")


@check("each reminder is one list item named with its title")
def cards_are_list_items():
    require(app, "no application")
    items = named(pyatspi.ROLE_LIST_ITEM)
    for _line, title in FIXTURE:
        matching = [name for name in items if name.lower().startswith(title)]
        require(len(matching) == 1, f"{len(matching)} list items for {title!r}: {items}")


@check("the action of a card's check box completes the reminder in the store")
def complete_through_the_check_box():
    require(app, "no application")
    target = next(r for r in cli.listed("active", env) if r["text"] == "buy bread")
    card = next(node for node in walk(app)
                if node.getRole() == pyatspi.ROLE_LIST_ITEM and (node.name or "").lower().startswith("buy bread"))
    box = next((node for node in walk(card) if node.getRole() == pyatspi.ROLE_CHECK_BOX), None)
    require(box, "the card has no check box")
    action = box.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    require(action.nActions > 0, "the check box has no action")
    index = next((i for i, n in enumerate(names) if n in ("toggle", "press", "Toggle", "Press")), 0)
    action.doAction(index)
    done = poll(lambda: [r for r in cli.listed("completed", env) if r["id"] == target["id"]], 10, 0.2)
    require(done, f"not completed 10 s after the {names[index]!r} action")


@check("keyboard only: type, Enter, Tab to the card, Space completes it")
def keyboard_completes():
    require(window, "no window")
    xdotool("windowfocus", "--sync", str(window))
    # The composer has the keyboard from the start.
    xdotool("type", "--delay", TYPE_DELAY_MS, "water the plants in 5 minutes")
    xdotool("key", "Return")
    made = poll(lambda: [r for r in cli.listed("active", env) if r["text"] == "water the plants"], 10, 0.2)
    require(made, "Enter did not make the reminder")
    # Its card is the list's first (it is due first); the keyboard leaves
    # the composer for the tabs and search, then the cards. The first card
    # Tab reaches is the new one once it is named so.
    reached = None
    for _ in range(12):
        xdotool("key", "Tab")
        time.sleep(0.15)
        focused = [node for node in walk(app) if node.getState().contains(pyatspi.STATE_FOCUSED)]
        if any((node.name or "").lower().startswith("water the plants") for node in focused):
            reached = True
            break
    require(reached, "Tab never reached the new card")
    xdotool("key", "space")
    done = poll(lambda: [r for r in cli.listed("completed", env) if r["id"] == made[0]["id"]], 10, 0.2)
    require(done, "Space on the focused card did not complete it")


@check("keyboard only: Ctrl+, opens the settings dialog and Escape closes it")
def keyboard_settings():
    require(window, "no window")
    xdotool("key", "ctrl+comma")
    dialog = poll(lambda: [n for n in walk(app) if n.getRole() == pyatspi.ROLE_DIALOG], 10, 0.2)
    require(dialog, "no dialog after Ctrl+,")
    xdotool("key", "Escape")
    require(poll(lambda: not [n for n in walk(app) if n.getRole() == pyatspi.ROLE_DIALOG], 10, 0.2),
            "the dialog is still there after Escape")
    require(program.poll() is None, f"the program exited with {program.returncode}")


stop(program, launcher)
keep_artifacts(WORK)
finish()
