"""Reads the installed program as a screen reader reads it, through the
AT-SPI accessibility bus that this driver starts on the test's private
session bus (at-spi2-core), with python3-pyatspi as the client: the
toolbar's named buttons, one list item per reminder named with its title,
and the completion check box of a card whose action completes the reminder
in the store. Then the keyboard alone: a reminder typed and made with Enter,
its card reached with Tab and completed with Space, and the settings dialog
opened with Ctrl+, and closed with Escape. Last a keyboard journey — create, snooze,
rename, reschedule, delete, restore, change the style, settings, the open
composer — that checks after each step both the store and which control the
reader is told has the focus, and that a focus ring is drawn around it.

Usage: drive_accessibility.py INSTALL_DIR WORK_DIR
"""

import os
import subprocess
import sys
import time

from e2e_support import CheckFailed, Cli, check, finish, keep_artifacts, poll, require, stop, tail, xdotool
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


# --- the keyboard journey ----------------------------------------------------------

# The accent of each style in the light palettes: the focus ring's colour.
ACCENTS = {"classic": (0x55, 0x68, 0xE8), "editorial": (0xC0, 0x53, 0x2D)}
MAX_TABS = 40


def focused():
    """The control the reader is told has the keyboard: the deepest focused
    node (the focus scopes around it report focus too)."""
    found = None
    for node in walk(app):
        try:
            if node.getState().contains(pyatspi.STATE_FOCUSED):
                found = node
        except Exception:
            continue
    return found


def describe(node):
    if node is None:
        return "nothing"
    return f"{node.getRoleName()} {node.name!r}"


def showing(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def focus_is(predicate, what, timeout=5):
    """Waits until the focused node satisfies predicate; fails naming what
    has the focus instead."""
    node = poll(lambda: (lambda n: n if n is not None and predicate(n) else None)(focused()), timeout, 0.1)
    if not node:
        top = [describe(app.getChildAtIndex(0).getChildAtIndex(i)) for i in range(app.getChildAtIndex(0).childCount)]
        raise CheckFailed(f"the focus is on {describe(focused())}, not {what}; on the window: {top}")
    require(showing(node), f"the focused {describe(node)} is not showing")
    return node


def named_start(role, prefix):
    return lambda n: n.getRole() == role and (n.name or "").lower().startswith(prefix.lower())


def accent_pixels(node, accent):
    """Pixels of the accent colour in a band just around node's extents, on
    the screen as drawn now: the focus ring, where there is one."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y, w, h = box.x - 5, box.y - 5, box.width + 10, box.height + 10
    dump = subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-depth", "8",
                           "txt:-"], capture_output=True, text=True, timeout=30).stdout
    count = 0
    for line in dump.splitlines()[1:]:
        where, _, rest = line.partition(":")
        colour = rest.split("#")[1][:6] if "#" in rest else ""
        if len(colour) < 6 or "," not in where:
            continue
        px, py = (int(v) for v in where.split(","))
        r, g, b = (int(colour[i:i + 2], 16) for i in (0, 2, 4))
        inside = 8 <= px < w - 8 and 8 <= py < h - 8
        if not inside and max(abs(r - accent[0]), abs(g - accent[1]), abs(b - accent[2])) < 40:
            count += 1
    return count, 2 * (box.width + box.height)


def ring_drawn(node, style="classic"):
    """A ring of the accent colour around the focused control."""
    measured = poll(lambda: (lambda c: c if c[0] >= c[1] * 0.6 else None)(accent_pixels(node, ACCENTS[style])), 3, 0.2)
    count, perimeter = accent_pixels(node, ACCENTS[style])
    require(measured, f"no focus ring around {describe(node)}: {count} accent pixels for a perimeter of {perimeter}")


def tab_to(predicate, what, key="Tab"):
    """Presses Tab until the focus satisfies predicate; every stop on the way
    must be a control on show."""
    for _ in range(MAX_TABS):
        xdotool("key", key)
        time.sleep(0.12)
        node = focused()
        if node is not None and not showing(node):
            raise CheckFailed(f"Tab stopped on {describe(node)}, which is not showing")
        if node is not None and predicate(node):
            return node
    raise CheckFailed(f"{MAX_TABS} presses of {key} never reached {what}; the focus is on {describe(focused())}")


def stored(text_prefix, which="active"):
    return next((r for r in cli.listed(which, env) if r["text"].startswith(text_prefix)), None)


def card(prefix):
    return named_start(pyatspi.ROLE_LIST_ITEM, prefix)


def press_action(label):
    """On the focused card: Enter opens its actions, Tab goes to `label`,
    Space presses it."""
    xdotool("key", "Return")
    tab_to(named_start(pyatspi.ROLE_PUSH_BUTTON, label), f"its {label}")
    xdotool("key", "space")


journey = {}


@check("keyboard journey: typed and made, the composer keeps the keyboard")
def journey_create():
    require(window, "no window")
    xdotool("windowfocus", "--sync", str(window))
    xdotool("type", "--delay", TYPE_DELAY_MS, "pay rent in 2 hours")
    xdotool("key", "Return")
    made = poll(lambda: stored("pay rent"), 10, 0.2)
    require(made, "Enter did not make the reminder")
    journey["id"] = made["id"]
    focus_is(lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == "What and when?", "the composer field")


@check("keyboard journey: Tab reaches the new card past only controls on show, with a ring")
def journey_reach_card():
    require(journey.get("id"), "no reminder made")
    ring_drawn(tab_to(card("pay rent"), "the card of 'pay rent'"))


@check("keyboard journey: +15 min keeps the keyboard on the card")
def journey_snooze():
    require(journey.get("id"), "no reminder made")
    before = stored("pay rent")["due_at"]
    press_action("+15 min")
    require(poll(lambda: stored("pay rent")["due_at"] != before, 10, 0.2), "+15 min did not move the reminder")
    ring_drawn(focus_is(card("pay rent"), "the snoozed card"))


@check("keyboard journey: Rename from the keyboard, and the card has the keyboard again")
def journey_rename():
    require(journey.get("id"), "no reminder made")
    press_action("Rename")
    focus_is(lambda n: n.getRole() == pyatspi.ROLE_TEXT, "the rename field")
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", TYPE_DELAY_MS, "pay the rent")
    xdotool("key", "Return")
    require(poll(lambda: stored("pay the rent"), 10, 0.2), "the new title was not stored")
    ring_drawn(focus_is(card("pay the rent"), "the renamed card"))


@check("keyboard journey: Custom time typed as words, and the card has the keyboard again")
def journey_reschedule():
    require(journey.get("id"), "no reminder made")
    press_action("Custom time")
    focus_is(lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == "New time", "the field named New time")
    xdotool("type", "--delay", TYPE_DELAY_MS, "tomorrow at 10am")
    target = poll(lambda: next((n for n in walk(app) if (n.name or "").startswith("Will be set to tomorrow at 10:00")),
                               None), 5, 0.2)
    require(target, "the target line does not say what Save will set")
    xdotool("key", "Return")
    due = poll(lambda: (lambda r: r if r and time.localtime(r["due_at"] / 1000).tm_hour == 10 else None)(
        stored("pay the rent")), 10, 0.2)
    require(due, "the new time was not stored")
    ring_drawn(focus_is(card("pay the rent"), "the rescheduled card"))


@check("keyboard journey: Delete hands the keyboard to the next card")
def journey_delete():
    require(journey.get("id"), "no reminder made")
    press_action("Delete")
    require(poll(lambda: stored("pay the rent", "trash"), 10, 0.2), "Delete did not move it to the trash")
    ring_drawn(focus_is(card("call mom"), "the card after it"))


@check("keyboard journey: restored from the trash, the keyboard stays in the emptied list")
def journey_restore():
    require(journey.get("id"), "no reminder made")
    tab_to(named_start(pyatspi.ROLE_PUSH_BUTTON, "Trash"), "the Trash button")
    xdotool("key", "space")
    tab_to(card("pay the rent"), "the card in the trash")
    xdotool("key", "space")  # the circle of a trash card restores it
    require(poll(lambda: stored("pay the rent"), 10, 0.2), "Space did not restore it")
    focus_is(lambda n: n.getRole() == pyatspi.ROLE_LIST, "the list")


@check("keyboard journey: a style chosen from its menu with Down and Enter, the keyboard back on the menu button")
def journey_style():
    require(window, "no window")
    tab_to(lambda n: n.name == "Visual theme & font", "the style menu button")
    xdotool("key", "space")
    menu = poll(lambda: next((n for n in walk(app) if n.getRole() == pyatspi.ROLE_POPUP_MENU), None), 5, 0.1)
    require(menu and menu.name == "Visual theme & font", f"no menu named as its button: {describe(menu)}")
    focus_is(lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and "Classic" in (n.name or ""), "the current row")
    xdotool("key", "Down")
    focus_is(lambda n: n.getRole() == pyatspi.ROLE_MENU_ITEM and "Editorial" in (n.name or ""), "the next row")
    xdotool("key", "Return")
    require(poll(lambda: "visual_style = editorial" in cli("settings", env=env), 10, 0.2), "the style was not stored")
    node = focus_is(lambda n: n.name == "Visual theme & font", "the style menu button")
    ring_drawn(node, "editorial")


@check("keyboard journey: the settings open on their first setting and give the keyboard back")
def journey_settings():
    xdotool("key", "ctrl+comma")
    dialog = poll(lambda: next((n for n in walk(app) if n.getRole() == pyatspi.ROLE_DIALOG), None), 10, 0.2)
    require(dialog and dialog.name == "Settings", f"the settings dialog is {describe(dialog)}")
    focus_is(lambda n: n.getRole() == pyatspi.ROLE_RADIO_BUTTON and "English" in (n.name or ""), "the language")
    # Over AT-SPI, Qt 6.4 reports neither the name nor the description of a
    # field that hides its text: its label is read as the text just before it.
    nodes = list(walk(dialog))
    secret = next((i for i, n in enumerate(nodes) if n.getRole() == pyatspi.ROLE_PASSWORD_TEXT), None)
    require(secret is not None, "no field hides the sync key")
    label = next((n for n in reversed(nodes[:secret]) if n.getRole() in (pyatspi.ROLE_STATIC, pyatspi.ROLE_LABEL,
                                                                           pyatspi.ROLE_TEXT)), None)
    require(label is not None and label.name == "Sync Key", f"the key field follows {describe(label)}, not its label")
    behind = [describe(n) for n in walk(app) if n.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PAGE_TAB)]
    require(not behind, f"the screen behind the dialog is still read: {behind}")
    xdotool("key", "Escape")
    node = focus_is(lambda n: n.name == "Visual theme & font", "the control that had it before")
    ring_drawn(node, "editorial")


@check("keyboard journey: Tab stays inside the open composer")
def journey_composer_trap():
    xdotool("key", "ctrl+n")
    focus_is(lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == "What and when?", "the composer field")
    outside = []
    for _ in range(24):
        xdotool("key", "Tab")
        time.sleep(0.1)
        node = focused()
        if node is not None and (node.getRole() in (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_LIST)
                                 or node.name in ("Trash", "Search", "Settings (Ctrl+,)")):
            outside.append(describe(node))
    require(not outside, f"Tab reached what the composer covers: {sorted(set(outside))}")
    hidden = [describe(n) for n in walk(app) if n.getRole() == pyatspi.ROLE_LIST_ITEM]
    require(not hidden, f"the cards behind the open composer are still read: {hidden}")
    xdotool("key", "Escape")
    focus_is(lambda n: n.getRole() == pyatspi.ROLE_TEXT and n.name == "What and when?", "the composer field")
    require(program.poll() is None, f"the program exited with {program.returncode}")


stop(program, launcher)
keep_artifacts(WORK)
finish()
