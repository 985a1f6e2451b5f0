"""The installed korvanta started in the background, as the start at login
starts it, on the X display and the session bus that run-e2e prepared: it
shows no window and loads no QML, and yet a reminder falls due, raises its
notification in dunst and is completed from dunst's Done button. A later
start then brings the window up with the interface drawn.
Each check prints PASS or FAIL with what went wrong; the last line counts them.

Usage: drive_background.py INSTALL_DIR WORK_DIR
"""

import os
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
DUE_SOON_TEXT = "feed the cat in 1 minute"
DUE_SOON_TITLE = "feed the cat"
# Due in a minute; the scheduler ticks every 15 s.
NOTIFICATION_WAIT = 100
# The Qt Quick plugins a built interface has loaded (QtQuick, its controls).
QML_PLUGIN = "/qml/QtQuick/"

os.makedirs(WORK, exist_ok=True)
SCREEN = Screen()
cli = Cli(os.path.join(INSTALL, "korvanta-cli"))
bus = dbus.SessionBus()
dunst = Dunst(WORK, bus)


def start(*arguments, name):
    err = open(os.path.join(WORK, f"{name}.err"), "wb")
    started = subprocess.Popen([KORVANTA, *arguments], stdout=subprocess.DEVNULL, stderr=err,
                               stdin=subprocess.DEVNULL)
    started.err_path = err.name
    return started


def qml_loaded(pid):
    with open(f"/proc/{pid}/maps") as maps:
        return QML_PLUGIN in maps.read()


program = start("--background", name="korvanta")
due_id = None


@check("a start in the background shows no window and loads no QML")
def nothing_drawn():
    # Up: the store is open once the command line sees the program's first save.
    time.sleep(5)
    require(program.poll() is None, f"the program ended with {program.returncode}; stderr:\n{tail(program.err_path)}")
    require(not SCREEN.main_windows(program.pid), "a window showed")
    require(not qml_loaded(program.pid), "Qt Quick's QML plugins are loaded")


@check("a reminder falls due, notifies and is completed from its notification with no window")
def due_and_done():
    global due_id
    cli("add", DUE_SOON_TEXT)
    due_id = next(r["id"] for r in cli.listed("active") if r["text"] == DUE_SOON_TITLE)

    shown = poll(lambda: dunst.displayed() >= 1, NOTIFICATION_WAIT, 0.5)
    require(shown, f"dunst shows nothing {NOTIFICATION_WAIT} s after the add; stderr:\n{tail(program.err_path)}")
    dunst.press(f"#Done ({DUE_SOON_TITLE})")
    done = poll(lambda: [r for r in cli.listed("completed") if r["id"] == due_id], 15, 0.25)
    require(done, f"reminder #{due_id} is not completed 15 s after its Done button; menu offered:\n"
            f"{tail(dunst.offered)}")
    require(not SCREEN.main_windows(program.pid), "a window showed")
    require(not qml_loaded(program.pid), "Qt Quick's QML plugins were loaded on the way")


@check("a later start shows the window with the interface drawn")
def later_start():
    later = start(name="later")
    require(poll(lambda: later.poll() is not None, 15) and later.returncode == 0,
            f"the later start did not hand over: {later.poll()}")
    windows = poll(lambda: SCREEN.main_windows(program.pid), 30)
    require(windows, f"no window 30 s after the later start; stderr:\n{tail(program.err_path)}")
    require(poll(lambda: SCREEN.distinct_colours(windows[0]) > 1, 10, 0.1), "the window stayed a single colour")
    require(qml_loaded(program.pid), "the shown window's interface loaded no QML plugin")


stop(program, dunst.process)
finish()
