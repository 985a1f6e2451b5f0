"""The self-update road with the real installed programs, both outcomes.

An installed copy of the program (the product's files, with an application
module that trusts a loopback update server and a release key made for the
test) finds a newer release 3 s after it starts, shows it in the update
banner, and the user presses "Update and restart" (a real click on the X
display). The package is downloaded, unpacked and handed to KorvantaUpdater;
the old process ends and the new version comes up, acknowledges itself and
the update's work directory goes. A second release, whose program cannot
start, is rolled back by the updater: the previous files are back and the
previous program runs again, told why.

Usage:
  drive_update.py CONFIG                      stage into a temporary folder, then drive
  drive_update.py CONFIG --stage-only DIR     only install the copies and make the releases
  drive_update.py CONFIG --staged DIR         drive copies staged earlier (once: a run
                                              updates the success road's copy)
CONFIG is update_e2e.json of the build (tests/e2e/update/CMakeLists.txt).
Staging runs cmake --install and the release tool; driving needs no build
lock, so a shared build tree is locked only while staging.
"""

import functools
import hashlib
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import desktop_session  # noqa: E402
from e2e_support import Cli, check, finish, poll, require, tail  # noqa: E402

ROLLBACK_TEXT = "The update failed to start. The previous version was restored."
# The background check runs 3 s after start; the window takes a few more.
CHECK_TIMEOUT = 30
# The package holds the whole release; unpacking and the hand-off follow.
INSTALL_TIMEOUT = 90
# Where the list begins under the title bar: the banner is its first item.
LIST_TOP = 30
LIST_BOTTOM = 560


# --- staging (outside the session) ------------------------------------------


def install_copy(config, prefix, components):
    """The product's release layout in prefix, then the given test components
    over it."""
    build = config["build"]
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
    for component in components:
        # Installed apart, then copied over: cmake --install leaves a file
        # alone whose time stamp equals the one it would install, and the
        # product's module and the test's are often linked in the same second.
        with tempfile.TemporaryDirectory(prefix="korvanta-e2e-component.") as apart:
            subprocess.run(["cmake", "--install", build, "--prefix", apart, "--component", component],
                           check=True, stdout=subprocess.DEVNULL)
            shutil.copytree(apart, prefix, symlinks=True, dirs_exist_ok=True)


def make_release(config, folder, site):
    """Packages and signs folder with the release tool into site, as a
    maintainer publishes a release."""
    subprocess.run(
        [config["release_tool"], "package", folder, "--version", config["next_version"],
         "--build", str(config["next_build"]), "--base-url", config["base_url"], "--key", config["release_key"],
         "--notes-en", "Faster start.", "--out", site],
        check=True, stdout=subprocess.DEVNULL,
    )


def stage(config, root):
    """root/production: the product as shipped. root/success/korvanta and
    root/failure/korvanta: installed copies of the current version that
    trust the test server. root/site-good: a release of the next version;
    root/site-broken: a release of the next version whose application module
    is damaged, so its program exits at once."""
    install_copy(config, os.path.join(root, "production"), [])
    for road in ["success", "failure"]:
        install_copy(config, os.path.join(root, road, "korvanta"), ["korvanta_e2e_update"])
    install_copy(config, os.path.join(root, "next"), ["korvanta_e2e_update", "korvanta_e2e_update_next"])
    make_release(config, os.path.join(root, "next"), os.path.join(root, "site-good"))
    broken = os.path.join(root, "broken")
    shutil.copytree(os.path.join(root, "next"), broken, symlinks=True)
    with open(os.path.join(broken, "data", "app.so"), "wb") as damaged:
        damaged.write(b"not a shared library\n")
    make_release(config, broken, os.path.join(root, "site-broken"))


# --- the loopback update server --------------------------------------------


class UpdateServer:
    """Serves one release folder (api/updates/linux and
    download/updates/linux/<sha256>, as the release tool writes them) at the
    base URL the test programs trust, and remembers what was asked."""

    def __init__(self, base_url):
        address = urllib.parse.urlsplit(base_url)
        self.site = None
        self.requests = []
        server = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def translate_path(self, path):
                self.directory = server.site
                return super().translate_path(path)

            def do_GET(self):
                server.requests.append(self.path)
                super().do_GET()

            def log_message(self, *arguments):
                pass

        self.httpd = http.server.ThreadingHTTPServer((address.hostname, address.port), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def serve(self, site):
        self.site = site
        self.requests.clear()

    def asked(self, prefix):
        return [path for path in self.requests if path.startswith(prefix)]


# --- processes and files ---------------------------------------------------


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


def programs_of(executable):
    """Process ids running executable (from its installed path)."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.readlink(f"/proc/{entry}/exe") == executable:
                found.append(int(entry))
        except OSError:
            continue
    return found


def environment_of(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as f:
            pairs = f.read().split(b"\0")
    except OSError:
        return {}
    return dict(pair.decode(errors="replace").partition("=")[::2] for pair in pairs if pair)


def work_directories(parent):
    return [name for name in os.listdir(parent) if name.startswith(".korvanta-update-")]


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie child of ours has ended too.
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def end(pid):
    if alive(pid):
        os.kill(pid, signal.SIGTERM)
        if not poll(lambda: not alive(pid), 10):
            os.kill(pid, signal.SIGKILL)


# --- the window ------------------------------------------------------------


def accent_button(screen, wid):
    """Centre of the largest patch of one saturated colour in the upper part
    of the list: the filled button of the banner at the top of the list (the
    banner's mark is the same colour but much smaller). None while there is
    none."""
    data = screen.pixels(wid)
    if data is None:
        return None
    width = screen.size(wid)[0]
    counts = {}
    saturated = set()
    for y in range(LIST_TOP, LIST_BOTTOM):
        for x in range(width):
            i = (y * width + x) * 4
            b, g, r = data[i], data[i + 1], data[i + 2]
            if max(r, g, b) - min(r, g, b) > 90:
                saturated.add((x, y))
                counts[(r, g, b)] = counts.get((r, g, b), 0) + 1
    if not counts:
        return None
    colour = max(counts, key=counts.get)

    def of_colour(x, y):
        i = (y * width + x) * 4
        return (data[i + 2], data[i + 1], data[i]) == colour

    seen, best = set(), []
    for start in saturated:
        if start in seen or not of_colour(*start):
            continue
        patch, stack = [], [start]
        seen.add(start)
        while stack:
            x, y = stack.pop()
            patch.append((x, y))
            for n in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if n not in seen and n in saturated and of_colour(*n):
                    seen.add(n)
                    stack.append(n)
        if len(patch) > len(best):
            best = patch
    # A button is wide and tall enough to press; the banner's mark is 28 px.
    xs, ys = [p[0] for p in best], [p[1] for p in best]
    if max(xs) - min(xs) < 60 or max(ys) - min(ys) < 16:
        return None
    return ((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2)


class Road:
    """One installed copy, started as the user starts it."""

    def __init__(self, root, name, screen, work):
        self.parent = os.path.join(root, name)
        self.folder = os.path.join(self.parent, "korvanta")
        self.program = os.path.join(self.folder, "korvanta")
        self.screen = screen
        self.log = os.path.join(work, f"{name}.log")
        self.process = None

    def start(self):
        with open(self.log, "w") as out:
            self.process = subprocess.Popen([self.program], stdout=out, stderr=subprocess.STDOUT)
        return self.process.pid

    def window(self, pid, timeout=20):
        found = poll(lambda: self.screen.main_windows(pid), timeout)
        return found[0] if found else None

    def successor(self, previous):
        """The program that runs from this installation now, other than
        previous."""
        found = poll(lambda: [p for p in programs_of(self.program) if p != previous], INSTALL_TIMEOUT, 0.2)
        return found[0] if found else None

    def end_all(self):
        if self.process:
            desktop_session.stop(self.process)
        for pid in programs_of(self.program):
            end(pid)

    def press_update(self, wid, server, work, shot):
        """Waits for the background check and the banner, then clicks its
        button."""
        require(poll(lambda: server.asked("/api/updates/linux"), CHECK_TIMEOUT),
                f"no update check reached the server; program log:\n{tail(self.log)}")
        button = poll(lambda: accent_button(self.screen, wid), 15, 0.3)
        self.screen.save(wid, os.path.join(work, shot))
        require(button, f"no update banner with a button at the top of the list (see {shot})")
        self.screen.click(wid, button)


# --- the runs --------------------------------------------------------------


def drive(config, root, work):
    from x_windows import Screen

    os.makedirs(work, exist_ok=True)
    daemon = desktop_session.start_services()
    server = UpdateServer(config["base_url"])
    screen = Screen()
    production = os.path.join(root, "production")

    def contains(path, text):
        with open(path, "rb") as f:
            blob = f.read()
        # Qt keeps string literals as UTF-16.
        return text.encode("utf-16-le") in blob or text.encode() in blob

    @check("the product trusts the production update server, only the test copies the loopback one")
    def _():
        shipped = [os.path.join(production, "data", "app.so"), os.path.join(production, "korvanta-cli")]
        for path in shipped:
            require(contains(path, config["production_base_url"]), f"{path} lacks the production update server")
            require(not contains(path, config["base_url"]), f"{path} trusts the test update server")
        test_module = os.path.join(root, "success", "korvanta", "data", "app.so")
        require(contains(test_module, config["base_url"]), "the test module lacks the test server")
        require(not contains(test_module, config["production_base_url"]), "the test module keeps the production server")

    success = Road(root, "success", screen, work)
    cli = Cli(os.path.join(success.folder, "korvanta-cli"))
    next_host = sha256(os.path.join(root, "next", "korvanta"))
    old_host = sha256(os.path.join(production, "korvanta"))
    state = {}

    @check("success: the banner's button installs the new version, which comes up and acknowledges")
    def _():
        cli("add", "water the plants tomorrow at 9")
        server.serve(os.path.join(root, "site-good"))
        old = success.start()
        wid = success.window(old)
        require(wid, f"the installed program showed no window; log:\n{tail(success.log)}")
        success.press_update(wid, server, work, "success-banner.png")
        require(poll(lambda: server.asked("/download/updates/linux/"), 20),
                "the package was never downloaded after the click")
        require(poll(lambda: success.process.poll() is not None, INSTALL_TIMEOUT),
                f"the old program did not end for the update; log:\n{tail(success.log)}")
        require(success.process.returncode == 0, f"the old program ended with {success.process.returncode}")
        new = success.successor(old)
        require(new, "no program was started from the installation after the old one ended")
        state["new"] = new
        environment = environment_of(new)
        require(environment.get("KORVANTA_UPDATE_BUILD") == str(config["next_build"]),
                f"the new program was started for build {environment.get('KORVANTA_UPDATE_BUILD')}")
        require(environment.get("KORVANTA_UPDATE_WORK", "").startswith(".korvanta-update-"),
                "the new program was not told its work directory")
        # The updater removes the work directory only once "healthy" holds
        # the new build.
        require(poll(lambda: not work_directories(success.parent), 60, 0.2),
                f"the work directory stayed: {work_directories(success.parent)}")
        require(alive(new), "the new program ended")
        new_wid = success.window(new)
        require(new_wid, "the new version showed no window")
        screen.save(new_wid, os.path.join(work, "success-after.png"))

    @check("success: the installation holds the new release and the reminders are kept")
    def _():
        require(sha256(success.program) == next_host, "the installed program is not the new release's")
        require(environment_of(state.get("new", 0)).get("KORVANTA_UPDATE_BUILD") == str(config["next_build"]),
                "the running program is not the new build")
        titles = [r.get("text") or r.get("title") for r in cli.listed("active")]
        require(any("water the plants" in (t or "") for t in titles), f"the reminder is gone: {titles}")

    # Whatever the road left running would take the next start's place (one
    # program per user).
    success.end_all()

    failure = Road(root, "failure", screen, work)
    old_module = sha256(os.path.join(failure.folder, "data", "app.so"))

    @check("failure: a new version that cannot start is rolled back and the old one restarts, told why")
    def _():
        server.serve(os.path.join(root, "site-broken"))
        old = failure.start()
        wid = failure.window(old)
        require(wid, f"the installed program showed no window; log:\n{tail(failure.log)}")
        failure.press_update(wid, server, work, "failure-banner.png")
        require(poll(lambda: failure.process.poll() is not None, INSTALL_TIMEOUT),
                f"the old program did not end for the update; log:\n{tail(failure.log)}")
        restarted = poll(lambda: [p for p in programs_of(failure.program)
                                  if environment_of(p).get("KORVANTA_UPDATE_ERROR") == "rollback"],
                         INSTALL_TIMEOUT, 0.2)
        directories = work_directories(failure.parent)
        updater_log = (tail(os.path.join(failure.parent, directories[0], "updater.log"))
                       if directories else "(no work directory)")
        require(restarted, f"the previous program was not started with the rollback code; updater:\n{updater_log}")
        state["restarted"] = restarted[0]
        require(sha256(failure.program) == old_host, "the previous program is not back in the installation")
        require(sha256(os.path.join(failure.folder, "data", "app.so")) == old_module,
                "the previous application module is not back")
        require(failure.window(restarted[0]), "the restored version showed no window")
        require("restoring the previous one" in updater_log, f"the updater did not log the rollback:\n{updater_log}")

    @check("failure: the restored program shows the rollback text in a snack bar")
    def _():
        # The updater starts the program with no streams; the same start,
        # with its environment, writes the snack bar's log line where it
        # can be read.
        pid = state.get("restarted")
        require(pid, "nothing was restored")
        environment = environment_of(pid)
        end(pid)
        again = os.path.join(work, "restored.log")
        with open(again, "w") as out:
            program = subprocess.Popen([failure.program], env=environment, stdout=out, stderr=subprocess.STDOUT)
        try:
            shown = poll(lambda: ROLLBACK_TEXT in open(again, errors="replace").read(), 20, 0.2)
            require(shown, f"no snack bar with {ROLLBACK_TEXT!r}; log:\n{tail(again)}")
        finally:
            desktop_session.stop(program)

    failure.end_all()
    desktop_session.stop(daemon)
    finish()


def main():
    arguments = sys.argv[1:]
    if not arguments:
        sys.exit(__doc__)
    with open(arguments[0]) as f:
        config = json.load(f)
    if desktop_session.inside():
        drive(config, arguments[1], arguments[2])
        return
    if len(arguments) == 3 and arguments[1] == "--stage-only":
        stage(config, os.path.abspath(arguments[2]))
        return
    with tempfile.TemporaryDirectory(prefix="korvanta-e2e-update.") as folder:
        if len(arguments) == 3 and arguments[1] == "--staged":
            root = os.path.abspath(arguments[2])
        else:
            root = os.path.join(folder, "staged")
            stage(config, root)
        work = os.environ.get("KORVANTA_E2E_UPDATE_WORK", os.path.join(folder, "work"))
        sys.exit(desktop_session.run_inside(__file__, [arguments[0], root, work]))


if __name__ == "__main__":
    main()
