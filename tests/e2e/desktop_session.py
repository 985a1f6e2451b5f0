"""A throw-away desktop session for scripts that start the installed
program: a fresh home, a pinned time zone, a virtual X display, a private
session bus with a test Secret Service and a mock notification daemon.

Used by scripts/screenshots and bench/program/run; the end-to-end test sets
up the same session in run-e2e.
"""

import os
import subprocess
import tempfile
import time

from e2e_support import stop  # noqa: F401  (the benchmarks and screenshots stop their programs with it)

MARKER = "KORVANTA_SESSION_DIR"
NOTIFICATION_CAPABILITIES = '{"capabilities": "body body-markup actions persistence sound"}'


def inside():
    """The session's folder when this process runs inside one, else None."""
    return os.environ.get(MARKER)


def run_inside(script, arguments, display_options=""):
    """Runs script again inside a new session and returns its exit status.
    The session's folder (home, runtime directory) is removed afterwards.
    display_options are added to the virtual X server's command line."""
    with tempfile.TemporaryDirectory(prefix="korvanta-session.") as folder:
        env = dict(os.environ)
        for name in ["DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM"]:
            env.pop(name, None)
        home = os.path.join(folder, "home")
        env.update(
            {
                MARKER: folder,
                "HOME": home,
                "XDG_DATA_HOME": os.path.join(home, "data"),
                "XDG_CONFIG_HOME": os.path.join(home, "config"),
                "XDG_CACHE_HOME": os.path.join(home, "cache"),
                "XDG_RUNTIME_DIR": os.path.join(folder, "run"),
                # Nothing installed on the machine may be activated on the bus.
                "XDG_DATA_DIRS": os.path.join(folder, "none"),
                "TZ": "Europe/Berlin",
                "LANG": "C.UTF-8",
                "LC_ALL": "C.UTF-8",
                "PYTHONDONTWRITEBYTECODE": "1",
            }
        )
        for name in ["XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS"]:
            os.makedirs(env[name])
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        command = [
            "xvfb-run", "-a", "-s", f"-screen 0 1280x1024x24 -nolisten tcp {display_options}".strip(),
            "dbus-run-session", "--", "/usr/bin/python3", os.path.abspath(script), *arguments,
        ]
        return subprocess.run(command, env=env).returncode


def start_services(notification_log=None):
    """Starts the Secret Service (into os.environ, which the program
    inherits) and the notification daemon; returns the daemon's process.
    Without a Secret Service every store open waits for the bus to give up."""
    subprocess.run(
        ["gnome-keyring-daemon", "--unlock", "--components=secrets"],
        input=b"korvanta-session",
        check=True,
        stdout=subprocess.DEVNULL,
    )
    started = subprocess.run(
        ["gnome-keyring-daemon", "--start", "--components=secrets"], check=True, capture_output=True, text=True
    )
    for line in started.stdout.splitlines():
        name, _, value = line.partition("=")
        if value:
            os.environ[name] = value
    command = ["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon",
               "-p", NOTIFICATION_CAPABILITIES]
    if notification_log:
        command += ["-l", notification_log]
    daemon = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    import dbus

    bus = dbus.SessionBus()
    deadline = time.monotonic() + 15
    while not bus.name_has_owner("org.freedesktop.Notifications") and time.monotonic() < deadline:
        time.sleep(0.05)
    return daemon


def install(build, prefix):
    """The release layout of build, installed into prefix."""
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(prefix, "korvanta"), os.path.join(prefix, "korvanta-cli")


