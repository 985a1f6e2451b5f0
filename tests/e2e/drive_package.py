"""The packaged korvanta, unpacked from its .deb, on the X display and the
session bus that run-e2e prepared: it shows its window under the class its
desktop entry names, turns the start at login on at its first start with the
command the package puts on the PATH, makes no update request (the package
manager updates it), and a start at login brings up the tray and no window,
which a later start or Quick add then shows.
Each check prints PASS or FAIL with what went wrong; the last line counts them.

Usage: drive_package.py INSTALL_DIR WORK_DIR
(KORVANTA_E2E_DESKTOP_FILE names the package's desktop entry.)
"""

import configparser
import http.server
import os
import socketserver
import subprocess
import sys
import threading
import time

import dbus
from e2e_support import check, finish, poll, require, stop, tail
from x_windows import Screen

INSTALL = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
KORVANTA = os.path.join(INSTALL, "korvanta")
WINDOW_WAIT = 30
# The first automatic update check comes 3 s after the start.
UPDATE_CHECK_WAIT = 8

os.makedirs(WORK, exist_ok=True)
SCREEN = Screen()
bus = dbus.SessionBus()
entry = configparser.ConfigParser(interpolation=None)
entry.optionxform = str
entry.read(os.environ["KORVANTA_E2E_DESKTOP_FILE"], encoding="utf-8")


class CountingProxy(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """Stands in for the way out: every request the program makes through
    its proxy (an update check would be a CONNECT) is counted, none served."""

    daemon_threads = True
    requests_seen = []


class Refuse(http.server.BaseHTTPRequestHandler):
    def handle_one_request(self):
        line = self.rfile.readline(4096).decode("latin-1").strip()
        if line:
            CountingProxy.requests_seen.append(line)
        self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")

    def log_message(self, *args):
        pass


proxy = CountingProxy(("127.0.0.1", 0), Refuse)
threading.Thread(target=proxy.serve_forever, daemon=True).start()
proxy_url = f"http://127.0.0.1:{proxy.server_address[1]}"
env = dict(os.environ, https_proxy=proxy_url, http_proxy=proxy_url, HTTPS_PROXY=proxy_url, no_proxy="")
started = []


def start(*arguments, name="korvanta"):
    err = open(os.path.join(WORK, f"{name}.err"), "wb")
    program = subprocess.Popen([KORVANTA, *arguments], env=env, stdout=subprocess.DEVNULL, stderr=err,
                               stdin=subprocess.DEVNULL)
    program.err_path = err.name
    started.append(program)
    return program


def window_of(program):
    shown = poll(lambda: SCREEN.main_windows(program.pid) or program.poll() is not None, WINDOW_WAIT)
    require(shown is not True, f"the program exited {program.returncode} before its window showed")
    require(shown, f"no window within {WINDOW_WAIT} s; stderr:\n{tail(program.err_path)}")
    return shown[0]


first = start()


@check("the packaged program shows its window, of the class its desktop entry names")
def shows_window():
    window = window_of(first)
    wm_class = SCREEN.dpy.create_resource_object("window", window).get_wm_class()
    wanted = entry["Desktop Entry"]["StartupWMClass"]
    require(wm_class is not None and wanted in wm_class, f"WM_CLASS {wm_class}, the desktop entry says {wanted!r}")


@check("its first start turns the start at login on, running the command on the PATH in the background")
def autostart_entry():
    path = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "korvanta.desktop")
    require(poll(lambda: os.path.exists(path), 10), f"no {path}")
    written = configparser.ConfigParser(interpolation=None)
    written.read(path, encoding="utf-8")
    require(written["Desktop Entry"]["Exec"] == "korvanta --background",
            f"Exec={written['Desktop Entry']['Exec']!r}")
    done = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
    require(done.returncode == 0, done.stdout + done.stderr)


@check("a packaged program makes no update request")
def no_update_request():
    time.sleep(UPDATE_CHECK_WAIT)
    require(first.poll() is None, f"the program ended with {first.returncode}")
    require(not CountingProxy.requests_seen, f"requests through the proxy: {CountingProxy.requests_seen}")


stop(first, timeout=20)


def registered_items():
    try:
        watcher = bus.get_object("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")
        return [str(item) for item in watcher.Get("org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
                                                  dbus_interface="org.freedesktop.DBus.Properties")]
    except dbus.DBusException:
        return []


def item_of(pid):
    daemon = dbus.Interface(bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus"), "org.freedesktop.DBus")
    for item in registered_items():
        name = item.split("/")[0]
        try:
            if int(daemon.GetConnectionUnixProcessID(name)) == pid:
                return item
        except dbus.DBusException:
            continue
    return None


panel_err = open(os.path.join(WORK, "panel.err"), "wb")
panel = subprocess.Popen(["gtk-sni-tray-standalone", "--watcher"], stdout=subprocess.DEVNULL, stderr=panel_err)
poll(lambda: bus.name_has_owner("org.kde.StatusNotifierWatcher"), 15)
background = start("--background", name="background")


@check("a start at login brings up the tray icon and no window")
def background_start():
    require(poll(lambda: item_of(background.pid) or background.poll() is not None, 20),
            f"no tray icon within 20 s; stderr:\n{tail(background.err_path)}")
    require(background.poll() is None, f"the program ended with {background.returncode}")
    time.sleep(2)
    require(not SCREEN.main_windows(background.pid), "a window showed")


@check("a later start shows the running program's window and leaves")
def later_start_shows():
    later = start(name="later")
    require(poll(lambda: later.poll() is not None, 15), "the later start is still running")
    require(later.returncode == 0, f"the later start exited {later.returncode}")
    window = window_of(background)
    SCREEN.request_close(window)
    require(poll(lambda: not SCREEN.main_windows(background.pid), 10), "the window did not hide on close")


@check("Quick add from the desktop entry brings the hidden window back")
def quick_add():
    action = entry["Desktop Action QuickAdd"]["Exec"].split()
    require(action == ["korvanta", "--quick-add"], f"the action runs {action}")
    later = start(*action[1:], name="quick-add")
    require(poll(lambda: later.poll() is not None, 15), "the Quick add start is still running")
    require(later.returncode == 0, f"the Quick add start exited {later.returncode}")
    window_of(background)


for program in started:
    stop(program, timeout=20)
panel.terminate()
proxy.shutdown()
finish()
