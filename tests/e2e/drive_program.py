"""Drives the installed korvanta as a user would, on the X display and the
session bus that run-e2e prepared. Each check prints PASS or FAIL with what
went wrong; the last line counts them.

Usage: drive_program.py INSTALL_DIR WORK_DIR
"""

import os
import subprocess
import sys
import time

import dbus
from e2e_support import Cli, check, finish, keep_artifacts, poll, require, stop, tail
from x_windows import MAIN_SIZE, Screen

INSTALL = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
KORVANTA = os.path.join(INSTALL, "korvanta")
CLI = os.path.join(INSTALL, "korvanta-cli")
NOTIFY_LOG = os.path.join(WORK, "notifications.log")

# The phrase due one minute from now; the scheduler ticks every 15 s, so the
# notification comes within 75 s of the add.
DUE_SOON_TEXT = "call mom in 1 minute"
DUE_SOON_TITLE = "call mom"
NOTIFICATION_WAIT = 100

# --- X11 -------------------------------------------------------------------

SCREEN = Screen()


def screenshot(wid, name):
    path = os.path.join(WORK, name)
    SCREEN.save(wid, path)
    return path


# --- processes ---------------------------------------------------------------


def program_env(**overrides):
    env = dict(os.environ)
    env.update(overrides)
    return env


def start_program(env, name):
    out = open(os.path.join(WORK, f"{name}.out"), "wb")
    err = open(os.path.join(WORK, f"{name}.err"), "wb")
    started = subprocess.Popen([KORVANTA], env=env, stdout=out, stderr=err, stdin=subprocess.DEVNULL)
    started.err_path = err.name
    return started


cli = Cli(CLI)
listed = cli.listed


def start_notification_daemon():
    daemon = subprocess.Popen(
        [
            "/usr/bin/python3", "-m", "dbusmock",
            "--template", "notification_daemon",
            "-p", '{"capabilities": "body body-markup actions persistence sound"}',
            "-l", NOTIFY_LOG,
        ],
        stdout=subprocess.DEVNULL,
        stderr=open(os.path.join(WORK, "dbusmock.err"), "wb"),
    )
    bus = dbus.SessionBus()
    poll(lambda: bus.name_has_owner("org.freedesktop.Notifications"), 15)
    mock = dbus.Interface(
        bus.get_object("org.freedesktop.Notifications", "/org/freedesktop/Notifications"),
        "org.freedesktop.DBus.Mock",
    )
    return daemon, mock


def notifications(mock):
    """(server id, summary, body, actions) of every Notify call so far. The
    mock numbers new notifications from 1 and keeps a replaced one's id."""
    shown, next_id = [], 1
    for _stamp, method, args in mock.GetCalls():
        if method != "Notify":
            continue
        replaces = int(args[1])
        if replaces:
            server_id = replaces
        else:
            server_id, next_id = next_id, next_id + 1
        shown.append((server_id, str(args[3]), str(args[4]), [str(a) for a in args[5]]))
    return shown


# --- the run -----------------------------------------------------------------

os.makedirs(WORK, exist_ok=True)
daemon, mock = start_notification_daemon()
main_env = program_env()
# A store that already holds a reminder: the first frame then draws a list,
# not only the empty state.
cli("add", "water the plants tomorrow at 9", env=main_env)
program = start_program(main_env, "korvanta")
main_window = None
due_soon_id = None


@check("window titled Korvanta appears with content drawn")
def window_appears():
    global main_window
    # Looked at as often as the X connection allows from the moment it maps:
    # until the first frame lands the window shows its background, which
    # must be the palette's, never black.
    blank_samples = []

    def mapped():
        windows = SCREEN.main_windows(program.pid)
        if windows:
            data = SCREEN.pixels(windows[0])
            if data and SCREEN.distinct_colours(windows[0]) == 1:
                blank_samples.append(bytes(data[0:3]))
        return windows

    found = poll(mapped, 30, 0.002)
    require(found, f"no visible 400x760 window titled Korvanta within 30 s; stderr:\n{tail(program.err_path)}")
    main_window = found[0]
    # X11 maps the window a few frames before the first one lands; what
    # matters is that the built interface, not a bare background, follows.
    colours = poll(lambda: SCREEN.distinct_colours(main_window) > 1, 5, 0.1)
    screenshot(main_window, "main-window.png")
    require(colours, "the visible window stayed a single colour for 5 s (nothing drawn)")
    require(all(sample != b"\x00\x00\x00" for sample in blank_samples),
            f"the window showed black before its first frame ({len(blank_samples)} blank looks)")
    require(program.poll() is None, f"the program exited with {program.returncode}")


@check("reminder due in a minute added from the command line")
def add_due_soon():
    global due_soon_id
    added = cli("add", DUE_SOON_TEXT, env=main_env)
    active = [r for r in listed("active", main_env) if r["text"] == DUE_SOON_TITLE]
    require(len(active) == 1, f"the added reminder is not listed as active (add printed {added.strip()!r})")
    due_soon_id = active[0]["id"]
    due_in = active[0]["due_at"] / 1000 - time.time()
    require(0 < due_in <= 61, f"the reminder is due in {due_in:.0f} s, not within a minute")


@check("close request hides the window and the program keeps running")
def close_hides():
    require(main_window, "no main window to close")
    SCREEN.request_close(main_window)
    hidden = poll(lambda: not SCREEN.main_windows(program.pid), 10)
    require(hidden, "the window is still visible 10 s after the close request")
    time.sleep(0.5)  # an exit after hiding would show only now
    require(program.poll() is None, f"the program exited with {program.returncode} after the close request")


@check("second start hands over: it exits 0 and the first window shows again")
def second_start():
    second = subprocess.run([KORVANTA], env=main_env, capture_output=True, text=True, timeout=15)
    require(second.returncode == 0, f"the second start exited {second.returncode}: {second.stderr.strip()}")
    shown = poll(lambda: SCREEN.main_windows(program.pid), 10)
    require(shown, "the first program's window is not visible again 10 s after the second start")
    require(program.poll() is None, "the first program is no longer running")


@check("foreign file at the store path: error window, exit 1, file untouched")
def foreign_store():
    data_home = os.path.join(WORK, "foreign-data")
    runtime = os.path.join(WORK, "foreign-run")
    os.makedirs(os.path.join(data_home, "korvanta"))
    os.makedirs(runtime, mode=0o700)
    path = os.path.join(data_home, "korvanta", "korvanta.db")
    foreign = b"%PDF-1.4\n" + bytes(range(256)) * 16 + "Notes, not a database\n".encode() * 40
    with open(path, "wb") as f:
        f.write(foreign)
    broken = start_program(program_env(XDG_DATA_HOME=data_home, XDG_RUNTIME_DIR=runtime), "foreign")
    try:
        seen_main = []

        def error_window():
            windows = SCREEN.visible_windows(broken.pid)
            seen_main.extend(w for w in windows if SCREEN.size(w) == MAIN_SIZE)
            return [w for w in windows if SCREEN.size(w) != MAIN_SIZE] or broken.poll() is not None

        box = poll(error_window, 30)
        require(box is not True, f"the program exited {broken.returncode} without an error window")
        require(box, "no error window titled Korvanta within 30 s")
        screenshot(box[0], "foreign-store-error.png")
        SCREEN.press_return(box[0])
        status = broken.wait(timeout=10)
        require(not seen_main, "the main window was shown although the store could not be opened")
        require(status == 1, f"exit status {status}, expected 1")
        stderr = open(broken.err_path, errors="replace").read()
        require("korvanta: Cannot open the store " + path in stderr, f"stderr lacks the store's own error:\n{stderr}")
        require("Failed to create view controller." not in stderr, f"a generic line beside the reason:\n{stderr}")
        with open(path, "rb") as f:
            require(f.read() == foreign, "the foreign file's bytes changed")
    finally:
        if broken.poll() is None:
            broken.kill()
            broken.wait()


@check("due reminder raises a notification; its Done button completes it")
def notification_done():
    require(due_soon_id is not None, "no reminder was added")

    def ours():
        return [n for n in notifications(mock) if DUE_SOON_TITLE in n[1] or DUE_SOON_TITLE in n[2]]

    shown = poll(ours, NOTIFICATION_WAIT, 0.5)
    require(shown, f"no notification for {DUE_SOON_TITLE!r} within {NOTIFICATION_WAIT} s; log:\n{tail(NOTIFY_LOG)}")
    server_id, _summary, _body, actions = shown[-1]
    done_key = f"ACTION_DONE:{due_soon_id}"
    require(done_key in actions, f"the notification has no {done_key} button: {actions}")
    with open(NOTIFY_LOG, errors="replace") as f:
        require(DUE_SOON_TITLE in f.read(), "the notification is missing from the daemon's log")
    mock.EmitSignal(
        "org.freedesktop.Notifications", "ActionInvoked", "us", [dbus.UInt32(server_id), done_key]
    )

    def completed():
        return [r for r in listed("completed", main_env) if r["id"] == due_soon_id]

    done = poll(completed, 15, 0.25)
    require(done, f"reminder #{due_soon_id} is not completed 15 s after ACTION_DONE")
    require(done[0]["status"] == "done", f"reminder #{due_soon_id} has status {done[0]['status']!r}, not done")
    require(
        all(r["id"] != due_soon_id for r in listed("active", main_env)),
        f"reminder #{due_soon_id} is still listed as active",
    )
    require(program.poll() is None, f"the program exited with {program.returncode}")


stop(program, daemon)
keep_artifacts(WORK)

finish()
