"""The Debian package as a user gets it: made by cpack from this build, its
control data and file list, lintian, the desktop entry and the AppStream
metadata as installed, the icons, and then the packaged program started
from an unpacked copy (tests/e2e/drive_package.py).
Each check prints PASS or FAIL with what went wrong; the last line counts them.

Usage: check_package.py BUILD_DIR
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_support import check, finish, require  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
E2E = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e")
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
ROOT = "usr/lib/korvanta"
# Where the package may put files; every folder above them is allowed too.
# korvanta-cli's completions, one per shell.
COMPLETIONS = ("usr/share/bash-completion/completions/korvanta-cli", "usr/share/zsh/vendor-completions/_korvanta-cli",
               "usr/share/fish/vendor_completions.d/korvanta-cli.fish")
ALLOWED = ("usr/lib/korvanta/", "usr/bin/korvanta", "usr/bin/korvanta-cli", "usr/share/applications/korvanta.desktop",
           "usr/share/metainfo/app.korvanta.Korvanta.metainfo.xml", "usr/share/icons/hicolor/", "usr/share/doc/korvanta/",
           "usr/share/man/man1/korvanta.1.gz", "usr/share/man/man1/korvanta-cli.1.gz", *COMPLETIONS)
REQUIRED = [f"{ROOT}/{name}" for name in ("korvanta", "KorvantaUpdater", "korvanta-cli", "data/app.so", "data/packaged",
                                          "data/assets/manifest.txt", "data/assets/logo-512.png",
                                          "data/assets/sounds/tap.wav", "data/assets/fonts/MaterialIcons-Regular.ttf")]
REQUIRED += ["usr/share/applications/korvanta.desktop", "usr/share/metainfo/app.korvanta.Korvanta.metainfo.xml",
             "usr/share/icons/hicolor/scalable/apps/korvanta.svg", "usr/share/doc/korvanta/copyright",
             "usr/share/doc/korvanta/changelog.gz", "usr/share/man/man1/korvanta.1.gz",
             "usr/share/man/man1/korvanta-cli.1.gz", *COMPLETIONS]
REQUIRED += [f"usr/share/icons/hicolor/{n}x{n}/apps/korvanta.png" for n in ICON_SIZES]
# What the binaries do not name but the program needs at run time.
RUNTIME_DEPENDS = ("libqt6quick6", "libsqlite3-0", "libsodium23", "qml6-module-qtquick-controls",
                   "qml6-module-qtquick-templates", "qml6-module-qt-labs-qmlmodels", "fonts-noto-color-emoji",
                   "fonts-material-design-icons-iconfont", "tzdata")
LINKS = {"usr/bin/korvanta": "../lib/korvanta/korvanta", "usr/bin/korvanta-cli": "../lib/korvanta/korvanta-cli",
         f"{ROOT}/data/assets/fonts/MaterialIcons-Regular.ttf":
             "../../../../../share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"}

tmp = tempfile.mkdtemp(prefix="korvanta-package.")
deb = None
contents = {}


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


@check("cpack makes the package from the build")
def make():
    global deb
    done = run("cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B",
               os.path.join(tmp, "out"), cwd=BUILD)
    require(done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:])
    # The same run makes the sync server's package (check_server_package.py).
    made = [name for name in os.listdir(os.path.join(tmp, "out")) if name.startswith("korvanta_") and name.endswith(".deb")]
    require(len(made) == 1, f"packages made: {os.listdir(os.path.join(tmp, 'out'))}")
    deb = os.path.join(tmp, "out", made[0])


@check("the control data names the package and what it needs")
def control():
    require(deb, "no package")
    fields = {}
    for name in ("Package", "Depends", "Architecture", "Version"):
        fields[name] = run("dpkg-deb", "-f", deb, name).stdout.strip()
    require(fields["Package"] == "korvanta", fields)
    description = run("dpkg-deb", "-f", deb, "Description").stdout.splitlines()
    require(len(description) > 2 and description[1].strip().startswith("Korvanta turns one line"),
            f"the long description is not the package's text: {description}")
    require(not any(line.lstrip().startswith(";") for line in description),
            f"description lines start with a list separator: {description}")
    depends = [part.strip().split(" ")[0] for part in fields["Depends"].split(",")]
    missing = [name for name in RUNTIME_DEPENDS if name not in depends]
    require(not missing, f"Depends lacks {missing}: {fields['Depends']}")


@check("every file is where the package may put it, and nothing is missing")
def file_list():
    require(deb, "no package")
    listing = run("dpkg-deb", "-c", deb).stdout.splitlines()
    for line in listing:
        parts = line.split(None, 5)
        path, _, target = parts[5].partition(" -> ")
        contents[path.removeprefix("./").rstrip("/")] = (parts[0], target)
    outside = [path for path, (mode, _) in contents.items()
               if not mode.startswith("d") and not path.startswith(ALLOWED)]
    require(not outside, f"files outside the package's folders: {outside}")
    stray_dirs = [path for path, (mode, _) in contents.items()
                  if mode.startswith("d") and path and not any(a.startswith(path + "/") or path.startswith(a)
                                                              for a in ALLOWED)]
    require(not stray_dirs, f"folders outside the package's places: {stray_dirs}")
    missing = [path for path in REQUIRED if path not in contents]
    require(not missing, f"missing: {missing}")
    wrong_links = {path: contents.get(path, ("", None))[1] for path, target in LINKS.items()
                   if contents.get(path, ("", None))[1] != target}
    require(not wrong_links, f"links that do not point where they should: {wrong_links}")


@check("lintian finds no error and no warning")
def lintian():
    require(deb, "no package")
    done = run("lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", deb)
    require(done.returncode == 0, done.stdout + done.stderr)


unpacked = os.path.join(tmp, "root")


@check("the desktop entry and the AppStream metadata validate as installed")
def validate():
    require(deb, "no package")
    subprocess.run(["dpkg-deb", "-x", deb, unpacked], check=True)
    desktop = run("desktop-file-validate", os.path.join(unpacked, "usr/share/applications/korvanta.desktop"))
    require(desktop.returncode == 0 and "error" not in desktop.stdout, desktop.stdout + desktop.stderr)
    require("more than one main category" not in desktop.stdout, "the menu may list it twice:\n" + desktop.stdout)
    metainfo = run("appstreamcli", "validate", "--no-net",
                   os.path.join(unpacked, "usr/share/metainfo/app.korvanta.Korvanta.metainfo.xml"))
    require(metainfo.returncode == 0, metainfo.stdout + metainfo.stderr)


@check("each hicolor icon is a PNG of its folder's size")
def icons():
    wrong = {}
    for size in ICON_SIZES:
        path = os.path.join(unpacked, f"usr/share/icons/hicolor/{size}x{size}/apps/korvanta.png")
        with open(path, "rb") as png:
            head = png.read(24)
        width, height = struct.unpack(">II", head[16:24])
        if head[:8] != b"\x89PNG\r\n\x1a\n" or (width, height) != (size, size):
            wrong[size] = (width, height)
    require(not wrong, f"icons of the wrong size: {wrong}")


@check("the packaged program runs from an unpacked copy")
def packaged_program():
    require(os.path.isdir(os.path.join(unpacked, ROOT)), "nothing unpacked")
    env = dict(os.environ, KORVANTA_E2E_INSTALLED=os.path.join(unpacked, ROOT),
               KORVANTA_E2E_DESKTOP_FILE=os.path.join(unpacked, "usr/share/applications/korvanta.desktop"))
    done = subprocess.run([os.path.join(E2E, "run-e2e"), BUILD, "drive_package.py"], env=env, timeout=240)
    require(done.returncode == 0, "the packaged program's checks failed (see above)")


shutil.rmtree(tmp, ignore_errors=True)
finish()
