"""dunst as the session's notification server, its buttons pressed through
its context menu as a user picks them: the menu is a stand-in for dmenu that
chooses the line asked for and keeps what it was offered."""

import os
import subprocess

from e2e_support import poll, require


class Dunst:
    def __init__(self, work, bus):
        self.offered = os.path.join(work, "menu-offered")
        self._wanted = os.path.join(work, "wanted-line")
        picker = os.path.join(work, "pick-line")
        with open(picker, "w") as f:
            f.write(f'#!/bin/sh\ntee "{self.offered}" | grep -m1 -F -- "$(cat "{self._wanted}")"\n')
        os.chmod(picker, 0o755)
        config = os.path.join(os.environ["XDG_CONFIG_HOME"], "dunst")
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "dunstrc"), "w") as f:
            f.write(f"[global]\n    dmenu = {picker}\n")
        err = open(os.path.join(work, "dunst.err"), "wb")
        self.process = subprocess.Popen(["dunst"], stdout=subprocess.DEVNULL, stderr=err, stdin=subprocess.DEVNULL)
        self.process.err_path = err.name
        require(poll(lambda: bus.name_has_owner("org.freedesktop.Notifications"), 15), "dunst did not start")

    def press(self, line):
        """Chooses the context-menu line that contains `line`."""
        with open(self._wanted, "w") as f:
            f.write(line)
        subprocess.run(["dunstctl", "context"], check=True, timeout=15)

    def displayed(self):
        """How many notifications dunst shows now."""
        done = subprocess.run(["dunstctl", "count", "displayed"], capture_output=True, text=True, timeout=15)
        return int(done.stdout.strip() or 0)
