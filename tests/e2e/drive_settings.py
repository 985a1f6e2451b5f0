"""Changes the interface language in the settings dialog as a user would: a
click on the window, Ctrl+, to open the dialog, a click on a segment of the
language choice, Escape to close it, all with xdotool on the X display that
run-e2e prepared. Every change is stored by the dialog at once, so the store
is read back with korvanta-cli while the dialog is still open.

Usage: drive_settings.py INSTALL_DIR WORK_DIR
"""

import os
import shutil
import subprocess
import sys
import time

from e2e_support import Cli, check, finish, poll, require, tail
from x_windows import Screen

INSTALL = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
KORVANTA = os.path.join(INSTALL, "korvanta")
cli = Cli(os.path.join(INSTALL, "korvanta-cli"))

# A spot on the title area, away from its buttons: a click there gives the
# window keyboard focus and opens nothing.
TITLE_AREA = (200, 12)
# The language choice is the dialog's first section; its three segments
# share one row in the 400x760 window.
LANGUAGE_SEGMENTS = {"ru": (75, 140), "en": (200, 140), "fr": (315, 140)}

SCREEN = Screen()


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, timeout=60)


def settled(probe, timeout=5.0, gap=0.3):
    """probe()'s value once two looks gap seconds apart agree, so opening
    and closing animations have ended; the last value after timeout."""
    deadline = time.monotonic() + timeout
    previous = probe()
    while time.monotonic() < deadline:
        time.sleep(gap)
        current = probe()
        if current == previous:
            return current
        previous = current
    return previous


def stored_settings():
    """The store's settings as name -> shown value (secrets show as set or not)."""
    shown = {}
    for line in cli("settings", env=env).splitlines():
        name, _, value = line.partition(" = ")
        shown[name.strip()] = value.strip()
    return shown


def screenshot(wid, name):
    SCREEN.save(wid, os.path.join(WORK, name))


def stderr_tail():
    return tail(os.path.join(WORK, "korvanta.err"))


os.makedirs(WORK, exist_ok=True)
env = dict(os.environ)
cli("settings", "set", "lang", "ru", env=env)
program = subprocess.Popen(
    [KORVANTA], env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(WORK, "korvanta.err"), "wb"),
    stdin=subprocess.DEVNULL,
)
window = None
dialog_open = False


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


program.terminate()
try:
    program.wait(timeout=10)
except subprocess.TimeoutExpired:
    program.kill()

artifacts = os.environ.get("KORVANTA_E2E_ARTIFACTS")
if artifacts:
    shutil.copytree(WORK, artifacts, dirs_exist_ok=True)
finish()
