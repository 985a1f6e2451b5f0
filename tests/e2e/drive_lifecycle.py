"""The installed korvanta at the edges of a desktop session, on the X display
and the session bus that run-e2e prepared: a session that ends the program
with a signal (logout sends SIGTERM) gets the same orderly quit as the tray's
Quit, and a session without any D-Bus session bus gets a program and a
korvanta-cli that run without one instead of launching a bus of their own.
Each check prints PASS or FAIL with what went wrong; the last line counts them.

Usage: drive_lifecycle.py INSTALL_DIR WORK_DIR
"""

import os
import signal
import sqlite3
import stat
import subprocess
import sys
import tempfile
import uuid
from contextlib import closing

import dbus
from e2e_support import CheckFailed, Cli, check, finish, poll, require, tail
from x_windows import Screen

INSTALL = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
KORVANTA = os.path.join(INSTALL, "korvanta")
CLI = os.path.join(INSTALL, "korvanta-cli")
LISTS = ("active", "completed", "trash", "notes")
WINDOW_WAIT = 30
EXIT_WAIT = 20

SCREEN = Screen()
cli = Cli(CLI)


def start_program(env, name):
    err = open(os.path.join(WORK, f"{name}.err"), "wb")
    started = subprocess.Popen(
        [KORVANTA], env=env, stdout=subprocess.DEVNULL, stderr=err, stdin=subprocess.DEVNULL
    )
    started.err_path = err.name
    return started


def wait_for_window(program):
    shown = poll(lambda: SCREEN.main_windows(program.pid) or program.poll() is not None, WINDOW_WAIT)
    require(shown is not True, f"the program exited {program.returncode} before its window showed")
    require(shown, f"no window within {WINDOW_WAIT} s; stderr:\n{tail(program.err_path)}")


def end_with(program, signum):
    """Sends signum and returns the exit status, as subprocess gives it
    (a negative number is the signal that killed the program)."""
    program.send_signal(signum)
    try:
        return program.wait(timeout=EXIT_WAIT)
    except subprocess.TimeoutExpired:
        raise CheckFailed(f"still running {EXIT_WAIT} s after {signal.Signals(signum).name}")


def describe(status):
    return f"{status} (killed by {signal.Signals(-status).name})" if status < 0 else str(status)


def stop(program):
    if program.poll() is None:
        program.kill()
        program.wait()


def stored(env):
    return {which: cli.listed(which, env) for which in LISTS}


def is_socket(path):
    try:
        return stat.S_ISSOCK(os.stat(path).st_mode)
    except FileNotFoundError:
        return False


# --- a session without a bus ----------------------------------------------


def busless_session():
    """An environment with no session bus address and no bus in its runtime
    directory, a fresh home, and a mark that every process started from it
    inherits: (environment, mark, home)."""
    home = tempfile.mkdtemp(prefix="no-bus.", dir=WORK)
    mark = uuid.uuid4().hex
    env = dict(os.environ)
    for name in ("DBUS_SESSION_BUS_ADDRESS", "GNOME_KEYRING_CONTROL"):
        env.pop(name, None)
    env.update(
        HOME=home,
        XDG_DATA_HOME=os.path.join(home, "data"),
        XDG_CONFIG_HOME=os.path.join(home, "config"),
        XDG_CACHE_HOME=os.path.join(home, "cache"),
        XDG_RUNTIME_DIR=os.path.join(home, "run"),
        KORVANTA_E2E_MARK=mark,
    )
    for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
        os.makedirs(env[name])
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    return env, mark, home


def left_running(mark):
    """(pid, name) of every process that carries mark in its environment:
    whatever a run started and left behind once it has ended."""
    wanted = f"KORVANTA_E2E_MARK={mark}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if wanted not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/comm") as f:
                found.append((int(entry), f.read().strip()))
        except OSError:
            pass  # ended meanwhile, or not ours to read
    return found


def require_nothing_left(mark, home):
    leaked = left_running(mark)
    for pid, _name in leaked:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    require(not leaked, f"left running: {leaked}")
    launched = os.path.join(home, ".dbus", "session-bus")
    require(not os.path.exists(launched), f"a session bus was launched ({launched} written)")


# --- the run -----------------------------------------------------------------

os.makedirs(WORK, exist_ok=True)
# Where the program finds a notification server, it is this mock, never a
# real one the bus would start on demand.
daemon = subprocess.Popen(
    ["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon",
     "-p", '{"capabilities": "body body-markup actions persistence sound"}'],
    stdout=subprocess.DEVNULL,
    stderr=open(os.path.join(WORK, "dbusmock.err"), "wb"),
)
bus = dbus.SessionBus()
poll(lambda: bus.name_has_owner("org.freedesktop.Notifications"), 15)
main_env = dict(os.environ)
SOCKET = os.path.join(main_env["XDG_RUNTIME_DIR"], "korvanta.instance")
STORE = os.path.join(main_env["XDG_DATA_HOME"], "korvanta", "korvanta.db")
cli("add", "water the plants tomorrow at 9", env=main_env)
cli("add", "call mom in 3 days", env=main_env)

for quit_signal in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):

    @check(f"{quit_signal.name} quits as the tray's Quit does: status 0, socket removed, store closed and intact")
    def ended_by_signal(quit_signal=quit_signal):
        before = stored(main_env)
        program = start_program(main_env, quit_signal.name)
        try:
            wait_for_window(program)
            require(is_socket(SOCKET), f"no instance socket at {SOCKET} while the program runs")
            status = end_with(program, quit_signal)
            require(status == 0, f"exit status {describe(status)}; stderr:\n{tail(program.err_path)}")
        finally:
            stop(program)
        require(not os.path.exists(SOCKET), "the instance socket was left behind")
        # The last connection to close takes the write-ahead log with it.
        require(not os.path.exists(STORE + "-wal"), "the store was not closed: its write-ahead log is still there")
        with closing(sqlite3.connect(STORE)) as db:
            verdict = db.execute("PRAGMA integrity_check").fetchone()[0]
        require(verdict == "ok", f"integrity check: {verdict}")
        require(stored(main_env) == before, "the stored reminders changed")


# Before the program's run: a bus the program launched would serve
# korvanta-cli too and hide a launch of its own.
@check("without a session bus korvanta-cli runs and launches no bus or daemon")
def cli_without_bus():
    env, mark, home = busless_session()
    for arguments in (["add", "feed the cat tomorrow at 8"], ["list"], ["settings"]):
        cli(*arguments, env=env)
    require_nothing_left(mark, home)


@check("without a session bus the program runs and launches no bus or daemon")
def program_without_bus():
    env, mark, home = busless_session()
    program = start_program(env, "no-bus")
    try:
        wait_for_window(program)
        status = end_with(program, signal.SIGTERM)
    finally:
        stop(program)
    require_nothing_left(mark, home)
    require(status == 0, f"exit status {describe(status)}; stderr:\n{tail(program.err_path)}")


daemon.terminate()
daemon.wait()
finish()
