"""Changes the interface language in the settings dialog as a user would: a
click on the window, Ctrl+, to open the dialog, a click on a segment of the
language choice, Escape to close it, all with xdotool on the X display that
run-e2e prepared. Every change is stored by the dialog at once, so the store
is read back with korvanta-cli while the dialog is still open. Then sync
is switched on in the dialog, pointed at a loopback server and run with its
Sync now button, and a reminder made beforehand must reach that server. Its
Copy button puts the key on the clipboard, where a paste reads it; a second
store, on a second desktop session with a keyring of its own, is given that
key with korvanta-cli and syncs the reminder down from the server.

Usage: drive_settings.py INSTALL_DIR WORK_DIR
(KORVANTA_E2E_SYNC_SERVER: the standalone loopback sync server program)
"""

import json
import os
import subprocess
import sys
import tempfile

from e2e_support import Cli, check, finish, keep_artifacts, poll, require, settled, stop, tail, xdotool
from x_windows import Screen

INSTALL = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
KORVANTA = os.path.join(INSTALL, "korvanta")
cli = Cli(os.path.join(INSTALL, "korvanta-cli"))

# A spot on the title area, away from its buttons: a click there gives the
# window keyboard focus and opens nothing.
TITLE_AREA = (200, 12)
# The language choice is the dialog's first section; its three segments
# share one row in the 400x760 window (the dialog starts below the window's
# title).
LANGUAGE_SEGMENTS = {"ru": (75, 163), "en": (200, 163), "fr": (315, 163)}
# The Cloud Sync section's switch, in view while the dialog is unscrolled.
SYNC_SWITCH = (341, 672)
# Three wheel steps down over the body bring the section's top under the
# dialog's header. How far a wheel step scrolls varies, so the switch is
# found on screen by its accent-coloured track (a tall run in a column
# through the track, left of the knob; the selected theme card's border
# crosses that column only as thin lines), and the URL field and the Sync
# now button are reached from it.
BODY = (200, 400)
SCROLL_STEPS = "3"
SWITCH_TRACK_X = 330
SWITCH_TRACK_MIN_ROWS = 12
URL_FIELD_BELOW_SWITCH = (200, 66)
SYNC_NOW_BELOW_SWITCH = (98, 306)
# Copy is the second button of the row that Generate starts (English labels).
COPY_BELOW_SWITCH = (208, 263)
# A generated key's least length: sync refuses a shorter one.
MIN_KEY_LENGTH = 20
# Made with korvanta-cli before the program starts; only a sync can bring it
# to the server.
SYNCED_TEXT = "water the plants"

SCREEN = Screen()

# The second store's desktop session: its own bus and keyring, so the only
# key it has is the one given to it. The key comes on standard input and
# goes on to korvanta-cli the same way, never as an argument.
SECOND_STORE_SESSION = r"""
cli=$1 url=$2
echo -n korvanta-e2e-second | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)"
export GNOME_KEYRING_CONTROL
step() { "$cli" "$@" >/dev/null || { echo "korvanta-cli $1 $2 $3 failed" >&2; exit 1; }; }
step settings set sync_key -
step settings set sync_server_url "$url" </dev/null
step settings set sync_enabled 1 </dev/null
step sync </dev/null
"$cli" list active --json </dev/null
"""


def stored_settings():
    """The store's settings as name -> shown value (secrets show as set or not)."""
    shown = {}
    for line in cli("settings", env=env).splitlines():
        name, _, value = line.partition(" = ")
        shown[name.strip()] = value.strip()
    return shown


def switch_centres_y(wid):
    """The ys of the switch tracks that are on, top to bottom."""
    data = SCREEN.pixels(wid)
    if data is None:
        return []
    width, height = SCREEN.size(wid)
    found = []
    run = 0
    for y in range(60, height - 80):
        offset = (y * width + SWITCH_TRACK_X) * 4
        blue, green, red = data[offset], data[offset + 1], data[offset + 2]
        if blue > 180 and red < 130 and green < 130:
            run += 1
        else:
            if run >= SWITCH_TRACK_MIN_ROWS:
                found.append(y - run // 2 - 1)
            run = 0
    return found


def sync_switch_centre_y(wid):
    """The y of the topmost switch track that is on, or None."""
    return next(iter(switch_centres_y(wid)), None)


def screenshot(wid, name):
    SCREEN.save(wid, os.path.join(WORK, name))


def stderr_tail():
    return tail(os.path.join(WORK, "korvanta.err"))


os.makedirs(WORK, exist_ok=True)
env = dict(os.environ)
cli("settings", "set", "lang", "ru", env=env)
# Sync starts the moment it is switched on, before the test has typed its
# server's address: a closed loopback port keeps that first try off the
# network instead of reaching for the default server.
cli("settings", "set", "sync_server_url", "http://127.0.0.1:9", env=env)
cli("add", SYNCED_TEXT, "in", "2", "hours", env=env)
SYNC_REPORT = os.path.join(WORK, "synced.txt")
server_program = os.environ.get("KORVANTA_E2E_SYNC_SERVER")
server = server_program and subprocess.Popen(
    [server_program, SYNC_REPORT], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True,
)
server_url = server and server.stdout.readline().strip()
program = subprocess.Popen(
    [KORVANTA], env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(WORK, "korvanta.err"), "wb"),
    stdin=subprocess.DEVNULL,
)
window = None
dialog_open = False
switch_y = None
copied_key = None


@check("window appears; a click on its title area and Ctrl+, open the settings dialog")
def open_dialog():
    global window, dialog_open
    found = poll(lambda: SCREEN.main_windows(program.pid), 30)
    require(found, f"no visible main window within 30 s; stderr:\n{stderr_tail()}")
    window = found[0]
    require(poll(lambda: SCREEN.distinct_colours(window) > 1, 5, 0.1), "the window stayed a single colour")
    home = settled(lambda: SCREEN.pixels(window))
    screenshot(window, "home.png")
    SCREEN.click(window, TITLE_AREA)
    xdotool("key", "--clearmodifiers", "ctrl+comma")
    opened = settled(lambda: SCREEN.pixels(window))
    screenshot(window, "dialog.png")
    require(opened is not None and opened != home, "the window looks the same after Ctrl+,: no dialog drawn")
    require(program.poll() is None, f"the program exited with {program.returncode}; stderr:\n{stderr_tail()}")
    dialog_open = True


# Away from the starting language first, then to a second one, so each
# click is seen to store its own choice.
for lang in ("fr", "en"):

    @check(f"a click on the {lang} language segment stores lang = {lang}")
    def choose_language():
        require(dialog_open, "the settings dialog did not open")
        SCREEN.click(window, LANGUAGE_SEGMENTS[lang])
        stored = poll(lambda: stored_settings().get("lang") == lang, 10, 0.2)
        settled(lambda: SCREEN.pixels(window))
        screenshot(window, f"lang-{lang}.png")
        require(stored, f"lang is {stored_settings().get('lang')!r} 10 s after a click at {LANGUAGE_SEGMENTS[lang]}")
        require(program.poll() is None, f"the program exited with {program.returncode}")


@check("the sync switch turns sync on and a key is generated for it")
def switch_sync_on():
    require(dialog_open, "the settings dialog did not open")
    before = stored_settings()
    require(before.get("sync_enabled") == "0" and before.get("sync_key") == "(not set)",
            "sync was on, or had a key, before the switch was touched")
    SCREEN.click(window, SYNC_SWITCH)
    on = poll(lambda: stored_settings().get("sync_enabled") == "1", 10, 0.2)
    require(on, f"sync_enabled is not 1 10 s after a click at {SYNC_SWITCH}")
    # The key itself is never shown: the CLI prints only whether it is set.
    require(stored_settings().get("sync_key") == "(set)", "sync is on without a key")


@check("a loopback URL typed into the dialog and Sync now bring a reminder to the server")
def sync_now():
    global switch_y
    require(dialog_open, "the settings dialog did not open")
    require(server_url and server_url.startswith("http://127.0.0.1:"),
            f"no loopback sync server (KORVANTA_E2E_SYNC_SERVER={server_program!r})")
    xdotool("mousemove", "--window", str(window), str(BODY[0]), str(BODY[1]),
            "click", "--repeat", SCROLL_STEPS, "--delay", "80", "5")
    settled(lambda: SCREEN.pixels(window))
    screenshot(window, "sync-section.png")
    switch_y = sync_switch_centre_y(window)
    require(switch_y, "no switch that is on in view after scrolling the dialog to its Cloud Sync section")
    url_field = (URL_FIELD_BELOW_SWITCH[0], switch_y + URL_FIELD_BELOW_SWITCH[1])
    sync_now_button = (SYNC_NOW_BELOW_SWITCH[0], switch_y + SYNC_NOW_BELOW_SWITCH[1])
    SCREEN.click(window, url_field)
    xdotool("key", "--clearmodifiers", "ctrl+a")
    xdotool("type", "--delay", "40", server_url)
    xdotool("key", "--clearmodifiers", "Return")
    stored = poll(lambda: stored_settings().get("sync_server_url") == server_url, 10, 0.2)
    require(stored, f"sync_server_url is {stored_settings().get('sync_server_url')!r} after typing the server's URL at {url_field}")
    screenshot(window, "sync-url.png")
    SCREEN.click(window, sync_now_button)

    def synced():
        try:
            with open(SYNC_REPORT, encoding="utf-8") as f:
                return SYNCED_TEXT in f.read().splitlines()
        except OSError:
            return False

    arrived = poll(synced, 15, 0.2)
    settled(lambda: SCREEN.pixels(window))
    screenshot(window, "synced.png")
    require(arrived, f"{SYNCED_TEXT!r} is not on the server 15 s after a click on Sync now at {sync_now_button}")
    require(program.poll() is None, f"the program exited with {program.returncode}")


@check("Copy puts the dialog's key on the clipboard")
def copy_key():
    global copied_key
    require(switch_y, "the Cloud Sync section was not found")
    copy_button = (COPY_BELOW_SWITCH[0], switch_y + COPY_BELOW_SWITCH[1])
    SCREEN.click(window, copy_button)
    copied_key = poll(SCREEN.clipboard_text, 10, 0.2)
    settled(lambda: SCREEN.pixels(window))
    screenshot(window, "copied.png")
    require(copied_key, f"the clipboard holds no text 10 s after a click on Copy at {copy_button}")
    # Compared without ever being shown: only its length is reported.
    require(len(copied_key) >= MIN_KEY_LENGTH, f"the copied key has {len(copied_key)} characters")
    stored = subprocess.run(
        ["secret-tool", "lookup", "xdg:schema", "app.korvanta.Credential", "name", "sync_key"],
        capture_output=True, text=True, timeout=30,
    )
    require(stored.returncode == 0 and stored.stdout, "the sync key is not in the keyring")
    require(stored.stdout.rstrip("\n") == copied_key, "the copied key is not the stored sync key")
    require(program.poll() is None, f"the program exited with {program.returncode}")


@check("a second store given the copied key syncs the reminder down from the server")
def second_store():
    require(copied_key, "no key was copied")
    with tempfile.TemporaryDirectory(prefix="korvanta-second.") as folder:
        second = dict(os.environ)
        for name in ["DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "GNOME_KEYRING_CONTROL", "SSH_AUTH_SOCK"]:
            second.pop(name, None)
        home = os.path.join(folder, "home")
        second.update({
            "HOME": home,
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "XDG_RUNTIME_DIR": os.path.join(folder, "run"),
        })
        for name in ["XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"]:
            os.makedirs(second[name])
        os.makedirs(second["XDG_RUNTIME_DIR"], mode=0o700)
        done = subprocess.run(
            ["dbus-run-session", "--", "bash", "-c", SECOND_STORE_SESSION, "second-store", cli.path, server_url],
            env=second, input=copied_key + "\n", capture_output=True, text=True, timeout=90,
        )
        require(done.returncode == 0, f"the second store, given the copied key, did not sync: {done.stderr.strip()}")
        texts = [json.loads(line).get("text") for line in done.stdout.splitlines() if line.strip()]
        require(SYNCED_TEXT in texts, f"the second store lists {texts} after syncing with the copied key")


AUTOSTART_ENTRY = os.path.join(os.environ["XDG_CONFIG_HOME"], "autostart", "korvanta.desktop")


@check("the first start turned start at login on; its switch turns it off and on again")
def start_at_login_switch():
    require(dialog_open, "the settings dialog did not open")
    require(os.path.exists(AUTOSTART_ENTRY), f"no {AUTOSTART_ENTRY} after the first start")
    # Scrolled to its end, the dialog shows the switches of its last two
    # sections; the update section's one switch is the last, and start at
    # login, the last of the schedule section, is the one above it.
    xdotool("mousemove", "--window", str(window), str(BODY[0]), str(BODY[1]),
            "click", "--repeat", "30", "--delay", "40", "5")
    settled(lambda: SCREEN.pixels(window))
    screenshot(window, "dialog-end.png")
    switches = switch_centres_y(window)
    require(len(switches) >= 2, f"switches that are on at the dialog's end: {switches}")
    toggle = (SWITCH_TRACK_X, switches[-2])
    SCREEN.click(window, toggle)
    require(poll(lambda: not os.path.exists(AUTOSTART_ENTRY), 10, 0.2),
            f"the autostart entry is still there 10 s after a click at {toggle}")
    settled(lambda: SCREEN.pixels(window))
    screenshot(window, "start-at-login-off.png")
    SCREEN.click(window, toggle)
    require(poll(lambda: os.path.exists(AUTOSTART_ENTRY), 10, 0.2),
            f"no autostart entry 10 s after a second click at {toggle}")


@check("Escape closes the dialog and the program keeps running")
def close_dialog():
    require(dialog_open, "the settings dialog did not open")
    with_dialog = settled(lambda: SCREEN.pixels(window))
    xdotool("key", "--clearmodifiers", "Escape")
    closed = settled(lambda: SCREEN.pixels(window))
    screenshot(window, "closed.png")
    require(closed is not None and closed != with_dialog, "the window looks the same after Escape")
    require(program.poll() is None, f"the program exited with {program.returncode}; stderr:\n{stderr_tail()}")
    require(SCREEN.main_windows(program.pid) == [window], "the main window is no longer shown")
    require(stored_settings().get("lang") == "en", "the language changed on closing the dialog")


stop(program, server)
keep_artifacts(WORK)
finish()
