"""Makes and handles reminders on the home screen as a user would: types a
line in each language into the composer and presses Enter, then expands a
card and presses its Done button, all with xdotool on the X display that
run-e2e prepared. The store is read back with korvanta-cli.

Usage: drive_screen.py INSTALL_DIR WORK_DIR
"""

import json
import os
import subprocess
import sys
import time

from e2e_support import Cli, check, finish, keep_artifacts, poll, require, settled, stop, tail, xdotool
from x_windows import DONE_BUTTON, FIRST_CARD, MAIN_SIZE, Screen

INSTALL = os.path.abspath(sys.argv[1])
WORK = os.path.abspath(sys.argv[2])
KORVANTA = os.path.join(INSTALL, "korvanta")
cli = Cli(os.path.join(INSTALL, "korvanta-cli"))

# (language, line). The relative one is due before the other two whatever
# the hour, so its card is always the list's first; ten minutes keeps its
# notification out of the run.
LINES = [
    ("en", "feed the cat in 10 minutes"),
    ("ru", "завтра в 9 позвонить маме"),
    ("fr", "appeler maman demain à 9 h"),
]
# Shorter delays drop letters: xdotool remaps a spare key for every
# non-ASCII character it types.
TYPE_DELAY_MS = "120"

# The rows of the list above the composer, tab switcher and toolbar.
LIST_ROWS = (30, 420)

SCREEN = Screen()



def list_rows(wid):
    data = SCREEN.pixels(wid)
    if data is None:
        return None
    stride = MAIN_SIZE[0] * 4
    return data[LIST_ROWS[0] * stride : LIST_ROWS[1] * stride]



def local_stamp(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(seconds))


def parsed(line, lang, at):
    """(title, due in ms) that the parser gives for line typed at `at`."""
    result = json.loads(cli("parse", "--now", local_stamp(at), "--lang", lang, line))
    due = result["due"] and int(time.mktime(time.strptime(result["due"], "%Y-%m-%dT%H:%M:%S")) * 1000)
    return result["text"], due


def screenshot(wid, name):
    SCREEN.save(wid, os.path.join(WORK, name))


os.makedirs(WORK, exist_ok=True)
# The keyboard layouts a user of the three languages has: xdotool then types
# Cyrillic and accented letters without remapping a key for each, which can
# lose a letter to the race with the remapping.
subprocess.run(["setxkbmap", "-layout", "us,ru,fr"], check=False, timeout=30)
env = dict(os.environ)
cli("settings", "set", "lang", "en", env=env)
program = subprocess.Popen(
    [KORVANTA], env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(WORK, "korvanta.err"), "wb"),
    stdin=subprocess.DEVNULL,
)
window = None
typed = {}


@check("window appears with content drawn")
def window_appears():
    global window
    found = poll(lambda: SCREEN.main_windows(program.pid), 30)
    require(found, f"no visible main window within 30 s; stderr:\n{tail(os.path.join(WORK, 'korvanta.err'))}")
    window = found[0]
    require(poll(lambda: SCREEN.distinct_colours(window) > 1, 5, 0.1), "the window stayed a single colour")
    settled(lambda: SCREEN.pixels(window))
    screenshot(window, "started.png")
    xdotool("windowfocus", "--sync", str(window))


# The tab switcher at rest, by the inside of its selected segment (an opaque
# pill with the tab's label): 28 rows around the middle of its row, across
# columns the segment covers whatever lies behind the switcher.
SWITCHER_COLUMNS = (70, 200)
SWITCHER_HALF_HEIGHT = 14
SWITCHER_HEIGHT = 40
# How far the open search field's glow reaches above it.
SEARCH_GLOW = 8
# How far up a flying switcher is looked for, and how well a strip of a
# frame must match the resting switcher to count as showing it.
SEARCH_RANGE = 420
MATCH = 0.9


def grey_rows(data, top, bottom, columns=SWITCHER_COLUMNS, step=2):
    """Rows top..bottom of a frame as lists of grey levels, every step-th
    pixel across columns."""
    stride = MAIN_SIZE[0] * 4
    rows = []
    for y in range(top, bottom):
        line = data[y * stride : (y + 1) * stride]
        rows.append([(line[4 * x] + line[4 * x + 1] + line[4 * x + 2]) / 3 for x in range(*columns, step)])
    return rows


def correlation(a, b):
    """Normalised cross-correlation of two equally long lists: 1 for the same
    picture under any uniform dimming, such as the scrim's."""
    n = len(a)
    mean_a, mean_b = sum(a) / n, sum(b) / n
    da = [x - mean_a for x in a]
    db = [x - mean_b for x in b]
    norm = (sum(x * x for x in da) * sum(x * x for x in db)) ** 0.5
    return sum(x * y for x, y in zip(da, db)) / norm if norm else 0.0


def switcher_offsets(frames, template, rest_top):
    """For every frame that shows the switcher somewhere in the range above
    and around its resting place, how far from that place it shows it."""
    flat_template = [v for row in template for v in row]
    height = len(template)
    offsets = []
    for data in frames:
        band = grey_rows(data, max(0, rest_top - SEARCH_RANGE), rest_top + 8 + height)
        first = max(0, rest_top - SEARCH_RANGE)
        best, best_at = -1.0, None
        for at in range(0, len(band) - height + 1, 2):
            score = correlation([v for row in band[at : at + height] for v in row], flat_template)
            if score > best:
                best, best_at = score, first + at
        if best >= MATCH:
            offsets.append(best_at - rest_top)
    return offsets


@check("the tab switcher stays in its place while the open composer closes")
def switcher_holds_through_a_close():
    require(window, "no window")
    resting = settled(lambda: SCREEN.pixels(window))
    # The search field takes the switcher's place: the rows that change are
    # the switcher's, wherever the composer's height put it.
    xdotool("key", "ctrl+f")
    searching = settled(lambda: SCREEN.pixels(window))
    xdotool("key", "Escape")
    changed = [y for y in range(MAIN_SIZE[1] // 3, MAIN_SIZE[1])
               if grey_rows(resting, y, y + 1) != grey_rows(searching, y, y + 1)]
    require(changed, "Ctrl+F changed nothing where the switcher should be")
    # The first changed row is the top of the search field's glow; the
    # composer below it changes too (it gives the keyboard to the search).
    rest_top = changed[0] + SEARCH_GLOW + SWITCHER_HEIGHT // 2 - SWITCHER_HALF_HEIGHT
    template = grey_rows(resting, rest_top, rest_top + 2 * SWITCHER_HALF_HEIGHT)

    # Only the rows above the composer are compared: its caret blinks.
    def above_composer(data):
        return data and grey_rows(data, 0, rest_top + 2 * SWITCHER_HALF_HEIGHT)

    require(settled(lambda: above_composer(SCREEN.pixels(window))) == above_composer(resting),
            "closing the search did not bring the screen back")
    xdotool("key", "ctrl+n")
    opened = settled(lambda: above_composer(SCREEN.pixels(window)))
    require(opened != above_composer(resting), "Ctrl+N did not open the composer")
    xdotool("key", "Escape")
    frames = []
    started = time.monotonic()
    # The close takes 440 ms and the switcher's own move 220 ms: every frame
    # the X server has until well after both.
    while time.monotonic() - started < 1.5:
        data = SCREEN.pixels(window)
        if data is not None:
            frames.append(data)
    closed = settled(lambda: SCREEN.pixels(window))
    require(len(frames) >= 10, f"only {len(frames)} frames taken during the close")
    require(any(above_composer(f) != above_composer(closed) for f in frames[:3]),
            "the first frames after Escape already show the closed screen")
    offsets = switcher_offsets(frames, template, rest_top)
    require(offsets, "the switcher was never seen during the close")
    moved = [o for o in offsets if abs(o) > 2]
    require(not moved, f"the switcher showed {sorted(set(moved))} px from its place in {len(moved)} of "
            f"{len(offsets)} frames")
    require(switcher_offsets([closed], template, rest_top) == [0], "the switcher did not come to rest in its place")


# When the last create happened: its banner stands over the top of the list
# for 5 s and moves the cards down while it does.
created_at = [0.0]
CREATED_BANNER_SECONDS = 5

for lang, line in LINES:

    @check(f"typed line + Enter makes the reminder the parser reads ({lang}: {line})")
    def type_and_create():
        require(window, "no window to type into")
        before_ids = {r["id"] for r in cli.listed("active", env)}
        before = settled(lambda: list_rows(window))
        typed_at = time.time()
        # Typing on the home screen goes to the composer, open or closed.
        xdotool("type", "--delay", TYPE_DELAY_MS, line)
        entered_at = time.time()
        xdotool("key", "Return")

        def new():
            return [r for r in cli.listed("active", env) if r["id"] not in before_ids]

        made = poll(new, 10, 0.2)
        require(made, f"no new active reminder 10 s after Enter; stderr:\n{tail(os.path.join(WORK, 'korvanta.err'))}")
        require(len(made) == 1, f"one line made {len(made)} reminders: {[r['text'] for r in made]}")
        reminder = made[0]
        first_title, first_due = parsed(line, lang, int(typed_at))
        last_title, last_due = parsed(line, lang, int(entered_at) + 1)
        require(reminder["text"] in (first_title, last_title),
                f"stored title {reminder['text']!r}, the parser reads {first_title!r}")
        require(first_due is not None, f"the parser finds no time in {line!r}")
        # A relative time moves with the clock while the line is typed; an
        # absolute one only when the minute rolls over midnight.
        low, high = min(first_due, last_due), max(first_due, last_due) + 999
        require(low <= reminder["due_at"] <= high,
                f"stored due {local_stamp(reminder['due_at'] / 1000)}, the parser reads "
                f"{local_stamp(first_due / 1000)}..{local_stamp(last_due / 1000)}")
        typed[lang] = reminder
        created_at[0] = time.time()
        after = settled(lambda: list_rows(window))
        screenshot(window, f"created-{lang}.png")
        require(after is not None and after != before, "the list looks the same after the create: no new card drawn")
        require(program.poll() is None, f"the program exited with {program.returncode}")


@check("expanding the first card and pressing Done completes it in the store")
def done_from_card():
    require("en" in typed, "the English reminder was not made")
    soonest = min(cli.listed("active", env), key=lambda r: r["due_at"])
    require(soonest["id"] == typed["en"]["id"], f"the soonest reminder is {soonest['text']!r}, not the typed one")
    # The cards are in their resting places once the created banner is gone.
    time.sleep(max(0.0, created_at[0] + CREATED_BANNER_SECONDS + 0.5 - time.time()))
    collapsed = settled(lambda: list_rows(window))
    SCREEN.click(window, FIRST_CARD)
    expanded = settled(lambda: list_rows(window))
    screenshot(window, "expanded.png")
    require(expanded != collapsed, f"nothing changed after a click on the first card at {FIRST_CARD}")
    SCREEN.click(window, DONE_BUTTON)

    def completed():
        return [r for r in cli.listed("completed", env) if r["id"] == soonest["id"]]

    done = poll(completed, 10, 0.2)
    screenshot(window, "after-done.png")
    require(done, f"{soonest['text']!r} is not completed 10 s after a click on Done at {DONE_BUTTON}")
    require(done[0]["status"] == "done", f"status {done[0]['status']!r}, not done")
    active = {r["id"] for r in cli.listed("active", env)}
    require(soonest["id"] not in active, "the completed reminder is still listed as active")
    others = [typed[lang]["id"] for lang in ("ru", "fr") if lang in typed]
    require(all(i in active for i in others), "a card other than the pressed one left the active list")
    require(program.poll() is None, f"the program exited with {program.returncode}")


stop(program)
keep_artifacts(WORK)
finish()
