"""Drives the installed korvanta against real desktop services instead of
mocks: dunst as the notification server (its buttons pressed through its
context menu, answered by a small picker script) and gtk-sni-tray-standalone
as a StatusNotifierItem panel, whose menu is read and clicked over
com.canonical.dbusmenu as the panel itself does.

Usage: drive_desktop.py INSTALL_DIR WORK_DIR
"""

import os
import signal
import subprocess
import sys
import time

import dbus
from dunst_server import Dunst
from e2e_support import Cli, check, finish, poll, require, stop, tail
from x_windows import Screen

INSTALL = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
KORVANTA = os.path.join(INSTALL, "korvanta")
cli = Cli(os.path.join(INSTALL, "korvanta-cli"))
NOTIFICATION_WAIT = 100

os.makedirs(WORK, exist_ok=True)
bus = dbus.SessionBus()


def start(command, name, env=None):
    out = open(os.path.join(WORK, f"{name}.out"), "wb")
    err = open(os.path.join(WORK, f"{name}.err"), "wb")
    process = subprocess.Popen(command, stdout=out, stderr=err, stdin=subprocess.DEVNULL, env=env)
    process.err_path = err.name
    return process


def start_panel(name):
    """gtk-sni-tray-standalone --watcher; started again when it falls over
    its own start-up (it sometimes asks its own watcher before that is
    ready, and exits), as a session would restart it."""
    # A GTK panel needs the system's settings schemas (the session hides
    # the system's data folders from the bus) and no accessibility bus.
    env = dict(os.environ, XDG_DATA_DIRS="/usr/local/share:/usr/share", NO_AT_BRIDGE="1", GSETTINGS_BACKEND="memory")
    for attempt in range(5):
        started = start(["gtk-sni-tray-standalone", "--watcher"], f"{name}-{attempt}", env)
        up = poll(lambda: started.poll() is not None or bus.name_has_owner("org.kde.StatusNotifierWatcher"), 10)
        time.sleep(1)
        if up and started.poll() is None:
            return started
    raise AssertionError(f"the panel did not stay up in 5 starts:\n{tail(started.err_path)}")


def program_items():
    """The StatusNotifierItems the panel's watcher knows, as bus names."""
    try:
        watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
        items = watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                            dbus_interface="org.freedesktop.DBus.Properties")
    except dbus.DBusException:
        return []
    return [str(item).split("/", 1)[0] for item in items]


def item_of(pid):
    """The panel item that belongs to process `pid`, if registered."""
    daemon = dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"), "org.freedesktop.DBus")
    for name in program_items():
        try:
            if int(daemon.GetConnectionUnixProcessID(name)) == pid:
                return name
        except dbus.DBusException:
            continue
    return None


def menu_of(item):
    """(id, label) of every visible line of the item's menu, as the panel reads it."""
    path = bus.get_object(item, "/StatusNotifierItem").Get(
        "org.kde.StatusNotifierItem", "Menu", dbus_interface="org.freedesktop.DBus.Properties")
    menu = dbus.Interface(bus.get_object(item, path), "com.canonical.dbusmenu")
    _revision, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    lines = []
    for child in layout[2]:
        properties = child[1]
        if properties.get("visible", True) and properties.get("type", "") != "separator":
            lines.append((int(child[0]), str(properties.get("label", ""))))
    return menu, lines


def labels(item):
    return [label for _id, label in menu_of(item)[1]]


def reminder(text, which="active"):
    found = [r for r in cli.listed(which) if r["text"] == text]
    return found[0] if found else None


dunst = Dunst(WORK, bus)
program = start([KORVANTA], "korvanta")
panel = None
item = None


@check("the tray icon appears when the panel starts after the program")
def icon_after_panel():
    global panel, item
    require(poll(lambda: os.path.exists(os.path.join(WORK, "korvanta.err")) and program.poll() is None, 10),
            "the program did not start")
    time.sleep(3)  # the program is up and has found no tray
    require(item_of(program.pid) is None, "an item is registered although no panel runs")
    panel = start_panel("panel")
    item = poll(lambda: item_of(program.pid), 20, 0.25)
    require(item, f"no StatusNotifierItem of the program 20 s after the panel started; stderr:\n"
                  f"{tail(program.err_path)}\npanel:\n{tail(panel.err_path)}")
    require(poll(lambda: labels(item) and labels(item)[0].startswith("Korvanta"), 10),
            f"the panel reads no menu titled Korvanta: {labels(item)}")


@check("the tray icon comes back every time the panel restarts")
def icon_after_panel_restarts():
    global panel, item
    for attempt in range(1, 4):
        panel.terminate()
        panel.wait(timeout=10)
        require(poll(lambda: not bus.name_has_owner("org.kde.StatusNotifierWatcher"), 10), "the panel did not stop")
        time.sleep(1)
        panel = start_panel(f"panel-{attempt}")
        item = poll(lambda: item_of(program.pid), 20, 0.25)
        require(item, f"restart {attempt}: the icon did not come back within 20 s; stderr:\n{tail(program.err_path)}")
        require(poll(lambda: labels(item), 10), f"restart {attempt}: the panel reads no menu")


@check("due reminders are shown by dunst and the panel's menu follows the list")
def shown_by_dunst():
    cli("add", "buy bread in 1 minute")
    cli("add", "call mom in 1 minute")
    require(poll(lambda: dunst.displayed() >= 2, NOTIFICATION_WAIT, 0.5),
            f"dunst shows {dunst.displayed()} notifications {NOTIFICATION_WAIT} s after the add; stderr:\n"
            f"{tail(program.err_path)}")
    listed = poll(lambda: [l for l in labels(item) if "buy bread" in l] and [l for l in labels(item) if "call mom" in l],
                  20, 0.5)
    require(listed, f"the panel's menu does not list both reminders: {labels(item)}")


@check("Done in dunst completes the reminder")
def done_before_restart():
    dunst.press("#Done (buy bread)")
    require(poll(lambda: reminder("buy bread", "completed"), 15, 0.25),
            f"'buy bread' is not completed 15 s after Done; menu offered:\n{tail(dunst.offered)}")
    require(poll(lambda: not [l for l in labels(item) if "buy bread" in l], 20, 0.5),
            f"the panel's menu still lists the completed reminder: {labels(item)}")


@check("after a crash and a new start, Done on the earlier notification still works")
def done_after_restart():
    global program, item
    os.kill(program.pid, signal.SIGKILL)
    program.wait(timeout=10)
    require(reminder("call mom") and reminder("call mom")["status"] == "sent", "'call mom' is not waiting as sent")
    require(dunst.displayed() >= 1, "the notification of 'call mom' went with the program")
    program = start([KORVANTA], "korvanta-again")
    item = poll(lambda: item_of(program.pid), 20, 0.25)
    require(item, "the restarted program has no tray item")
    # dunst sends a button press only to the program that raised the
    # notification: the new run takes the notification over once it is up.
    require(poll(lambda: Screen().main_windows(program.pid), 30), "the restarted program shows no window")
    time.sleep(1)
    dunst.press("#Done (call mom)")
    require(poll(lambda: reminder("call mom", "completed"), 15, 0.25),
            f"'call mom' is not completed 15 s after Done in the new run; menu offered:\n"
            f"{tail(dunst.offered)}\nstderr:\n{tail(program.err_path)}")


def resident_code_kib(pid, library):
    """How much of `library`'s code process `pid` holds resident, in KiB."""
    total, in_code = 0, False
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            fields = line.split()
            if "-" in fields[0] and len(fields) >= 5:  # a mapping's first line
                in_code = fields[1].startswith("r-x") and library in os.path.basename(fields[-1])
            elif in_code and fields[0] == "Rss:":
                total += int(fields[1])
    return total


@check("closed to the tray for longer than it keeps its window, a click on the icon brings it back drawn")
def shown_again_after_release():
    screen = Screen()
    windows = screen.main_windows(program.pid)
    require(windows, "the program shows no window to close")
    require(poll(lambda: screen.distinct_colours(windows[0]) > 50, 10, 0.1), "the shown window is not drawn")
    shown_code = resident_code_kib(program.pid, "libQt6Quick.so")
    screen.request_close(windows[0])
    require(poll(lambda: not screen.main_windows(program.pid), 10), "the window did not close to the tray")
    # The program lets the window's scene graph, list and code go 20 s
    # after the window hides.
    released = poll(lambda: resident_code_kib(program.pid, "libQt6Quick.so") < shown_code / 2, 40, 1)
    require(released, f"hidden 40 s, the program still holds {resident_code_kib(program.pid, 'libQt6Quick.so')} "
                      f"KiB of Qt Quick's code (shown: {shown_code})")
    bus.get_object(item, "/StatusNotifierItem").Activate(dbus.Int32(0), dbus.Int32(0),
                                                         dbus_interface="org.kde.StatusNotifierItem")
    windows = poll(lambda: screen.main_windows(program.pid), 15)
    require(windows, f"no window 15 s after a click on the icon; stderr:\n{tail(program.err_path)}")
    require(poll(lambda: screen.distinct_colours(windows[0]) > 50, 10, 0.1),
            f"the window came back undrawn ({screen.distinct_colours(windows[0])} colours)")
    require(program.poll() is None, f"the program ended with {program.returncode}")


@check("Quit chosen in the panel's menu ends the program")
def quit_from_panel():
    menu, lines = menu_of(item)
    quit_ids = [i for i, label in lines if label.startswith("Quit")]
    require(quit_ids, f"no Quit line in the panel's menu: {lines}")
    menu.Event(quit_ids[0], "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0))
    try:
        status = program.wait(timeout=15)
    except subprocess.TimeoutExpired:
        raise AssertionError("the program still runs 15 s after Quit in the panel")
    require(status == 0, f"the program exited {status}")


stop(program, panel, dunst.process)
finish()
