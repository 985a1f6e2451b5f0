"""What every end-to-end driver needs: named checks that print PASS or FAIL
and are counted at the end, polling instead of sleeping, and the installed
korvanta-cli to read the store as the program left it."""

import json
import os
import shutil
import subprocess
import sys
import time

results = []


class CheckFailed(Exception):
    pass


def check(name):
    """Runs the decorated function at once as one named check."""

    def run(function):
        try:
            function()
        except CheckFailed as failure:
            results.append((name, str(failure)))
            print(f"FAIL {name}: {failure}", flush=True)
        except Exception as failure:  # a driver error is a failed check too
            results.append((name, f"{type(failure).__name__}: {failure}"))
            print(f"FAIL {name}: {type(failure).__name__}: {failure}", flush=True)
        else:
            results.append((name, None))
            print(f"PASS {name}", flush=True)
        return function

    return run


def require(condition, message):
    if not condition:
        raise CheckFailed(message)


def poll(probe, timeout, interval=0.05):
    """The first truthy value of probe() within timeout seconds, else None."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def settled(probe, timeout=5.0, gap=0.3):
    """probe()'s value once two looks gap seconds apart agree, so the
    screen's animations have ended; the last value after timeout."""
    deadline = time.monotonic() + timeout
    previous = probe()
    while time.monotonic() < deadline:
        time.sleep(gap)
        current = probe()
        if current == previous:
            return current
        previous = current
    return previous


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, timeout=60)


def tail(path, lines=20):
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return "(none)"


class Cli:
    """The installed korvanta-cli; a failed command fails the check."""

    def __init__(self, path):
        self.path = path

    def __call__(self, *arguments, env=None):
        done = subprocess.run([self.path, *arguments], env=env, capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            raise CheckFailed(f"korvanta-cli {' '.join(arguments)} exited {done.returncode}: {done.stderr.strip()}")
        return done.stdout

    def listed(self, which, env=None):
        return [json.loads(line) for line in self("list", which, "--json", env=env).splitlines() if line.strip()]


def stop(*processes, timeout=10):
    """Ends each process that still runs: SIGTERM, then SIGKILL when it has
    not ended `timeout` seconds later. None stands for one never started."""
    for process in processes:
        if process is None or process.poll() is not None:
            continue
        process.terminate()
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def keep_artifacts(work):
    """Copies the work folder (logs, pictures) to KORVANTA_E2E_ARTIFACTS when
    that names a folder, for a look after the run."""
    artifacts = os.environ.get("KORVANTA_E2E_ARTIFACTS")
    if artifacts:
        shutil.copytree(work, artifacts, dirs_exist_ok=True)


def finish():
    """Prints the count and exits non-zero when a check failed."""
    failed = [name for name, failure in results if failure]
    print(f"{len(results) - len(failed)} passed, {len(failed)} failed", flush=True)
    sys.exit(1 if failed else 0)
