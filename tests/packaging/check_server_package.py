"""The sync server's Debian package as a self-hoster gets it: made by the same
cpack run as the desktop's, its control data (only the libraries a server
needs), its file list and lintian; then dpkg installs it into a throw-away
root, where its maintainer scripts make the user and the state folder, the
manual page and the units are judged as installed (systemd-analyze), the
unit's own command line serves a SQLite file in that folder as the service
user and a key linked by the administration command syncs; removing keeps
the data, and purging deletes it only when asked.
Each check prints PASS or FAIL with what went wrong; the last line counts them.

Usage: check_server_package.py BUILD_DIR
"""

import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_support import check, finish, poll, require  # noqa: E402

BUILD = os.path.abspath(sys.argv[1])
NAME = "korvanta-sync-server"
UNIT = f"lib/systemd/system/{NAME}.service"
# One more process on the port its instance names, for several behind a proxy.
TEMPLATE = f"lib/systemd/system/{NAME}@.service"
CONFIG = f"etc/{NAME}/server.conf"
STATE = f"var/lib/{NAME}"
FILES = {f"usr/bin/{NAME}", f"usr/share/man/man8/{NAME}.8.gz", f"usr/share/doc/{NAME}/copyright",
         f"usr/share/doc/{NAME}/changelog.gz", f"usr/lib/sysusers.d/{NAME}.conf", f"usr/lib/tmpfiles.d/{NAME}.conf",
         UNIT, TEMPLATE, CONFIG}
# What a server has no use for: the interface and the desktop's services.
NOT_DEPENDED_ON = ("libqt6gui6", "libqt6widgets6", "libqt6quick6", "libqt6qml6", "libqt6dbus6", "libqt6multimedia6",
                   "libsecret-1-0", "libzip4", "libxcb1", "qml6-module-qtquick")
COMMANDS = ("link", "unlink", "accounts", "delete-account", "rotate-key", "backup", "check")
KEY = "kvt_PackagedServer01"

tmp = tempfile.mkdtemp(prefix="korvanta-server-package.")
# The service user must reach the unpacked program and its folders.
os.chmod(tmp, 0o755)
deb = None
contents = {}
root = os.path.join(tmp, "root")
control = os.path.join(tmp, "control")
service_user = None


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


@check("the desktop's cpack run makes the server's package beside the desktop's")
def make():
    global deb
    done = run("cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B",
               os.path.join(tmp, "out"), cwd=BUILD)
    require(done.returncode == 0, done.stdout[-3000:] + done.stderr[-3000:])
    made = sorted(name for name in os.listdir(os.path.join(tmp, "out")) if name.endswith(".deb"))
    server = [name for name in made if name.startswith(f"{NAME}_")]
    require(len(made) == 2 and len(server) == 1 and any(name.startswith("korvanta_") for name in made),
            f"packages made: {made}")
    deb = os.path.join(tmp, "out", server[0])


@check("the control data names the package, a server's libraries and nothing of the interface")
def control_data():
    require(deb, "no package")
    fields = {name: run("dpkg-deb", "-f", deb, name).stdout.strip()
              for name in ("Package", "Depends", "Recommends", "Section")}
    require(fields["Package"] == NAME and fields["Section"] == "net", fields)
    depends = {part.strip().split(" ")[0] for alternative in fields["Depends"].split(",")
               for part in alternative.split("|")}
    missing = [name for name in ("libqt6core6", "libqt6sql6", "libqt6sql6-sqlite", "systemd", "tzdata")
               if name not in depends]
    require(not missing, f"Depends lacks {missing}: {fields['Depends']}")
    extra = [name for name in NOT_DEPENDED_ON if name in depends]
    require(not extra, f"Depends names what a server does not need, {extra}: {fields['Depends']}")
    require("libqt6sql6-psql" in fields["Recommends"], fields["Recommends"])


@check("every file is one the package should have, the program stripped, the configuration a conffile")
def file_list():
    require(deb, "no package")
    for line in run("dpkg-deb", "-c", deb).stdout.splitlines():
        parts = line.split(None, 5)
        contents[parts[5].removeprefix("./").rstrip("/")] = parts[0]
    files = {path for path, mode in contents.items() if not mode.startswith("d")}
    require(files == FILES, f"unexpected: {sorted(files - FILES)}; missing: {sorted(FILES - files)}")
    require(not any(path.startswith(STATE) for path in contents), "the package ships the state folder, "
            "so removing it would touch the data")
    subprocess.run(["dpkg-deb", "-x", deb, os.path.join(tmp, "unpacked")], check=True)
    subprocess.run(["dpkg-deb", "-e", deb, control], check=True)
    sections = run("readelf", "-S", os.path.join(tmp, "unpacked/usr/bin", NAME)).stdout
    require(".symtab" not in sections and ".debug_info" not in sections, "the program is not stripped")
    with open(os.path.join(control, "conffiles")) as conffiles:
        require(conffiles.read().split() == [f"/{CONFIG}"], "the configuration is not the one conffile")


@check("lintian finds no error and no warning")
def lintian():
    require(deb, "no package")
    done = run("lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", deb)
    require(done.returncode == 0, done.stdout + done.stderr)


def debconf_environment():
    """debconf on the throw-away root (dpkg hands its scripts DPKG_ROOT), not the machine's."""
    return dict(os.environ, DPKG_ROOT=root, DEBIAN_FRONTEND="noninteractive")


def dpkg(*arguments):
    # Scripts run without a chroot, on the root's files: the root holds the
    # package alone, not a system to run them in.
    return run("dpkg", f"--root={root}", "--log=/dev/null", "--force-script-chrootless", "--force-depends",
               *arguments, env=debconf_environment())


@check("dpkg installs it into a throw-away root: the service user, its owner-only state folder, the service enabled")
def install():
    global service_user
    require(deb, "no package")
    for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates", "var/lib/dpkg/triggers", "var/cache/debconf", "etc"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for empty in ("var/lib/dpkg/status", "var/lib/dpkg/available"):
        open(os.path.join(root, empty), "w").close()
    # As debconf's own package leaves it; debconf reads the names inside the root.
    with open(os.path.join(root, "etc/debconf.conf"), "w") as text:
        text.write("Config: configdb\nTemplates: templatedb\n\n"
                   "Name: configdb\nDriver: File\nFilename: /var/cache/debconf/config.dat\n\n"
                   "Name: templatedb\nDriver: File\nFilename: /var/cache/debconf/templates.dat\n")
    done = dpkg("-i", deb)
    require(done.returncode == 0, done.stdout + done.stderr)
    with open(os.path.join(root, "etc/passwd")) as passwd:
        entry = next((line.split(":") for line in passwd if line.startswith("korvanta-sync:")), None)
    require(entry, "no user korvanta-sync")
    service_user = (int(entry[2]), int(entry[3]))
    require(service_user[0] != 0 and entry[5] == f"/{STATE}", entry)
    state = os.stat(os.path.join(root, STATE))
    require((state.st_uid, state.st_gid) == service_user and state.st_mode & 0o777 == 0o700,
            f"state folder {state.st_uid}:{state.st_gid} {oct(state.st_mode)}")
    require(os.path.islink(os.path.join(root, f"etc/systemd/system/multi-user.target.wants/{NAME}.service")),
            "the service is not enabled")


@check("the manual page renders cleanly and shows every command with an example")
def manual():
    page = os.path.join(root, f"usr/share/man/man8/{NAME}.8.gz")
    done = run("man", "--warnings", "-l", page, env=dict(os.environ, MANWIDTH="100", LC_ALL="C.UTF-8"))
    require(done.returncode == 0 and not done.stderr.strip(), done.stderr)
    text = done.stdout
    for command in COMMANDS:
        require(re.search(rf"\$ sudo -u korvanta-sync {NAME} {command}\b", text),
                f"no example of {command} in the manual")
    for option in re.findall(r"^\s+(--[a-z-]+)", run(os.path.join(root, "usr/bin", NAME), "--help").stdout, re.M):
        require(option in text, f"the manual does not mention {option}")


@check("systemd-analyze verifies the units and rates their exposure at most 2.0")
def analyze():
    # The root holds the package alone: systemd's own targets come from this
    # machine, and man finds the page where the package put it.
    units = os.path.join(root, "lib/systemd/system")
    for target in os.listdir("/lib/systemd/system"):
        if target.endswith(".target") and not os.path.exists(os.path.join(units, target)):
            shutil.copy(os.path.join("/lib/systemd/system", target), os.path.join(units, target))
    for path, name in ((UNIT, f"{NAME}.service"), (TEMPLATE, f"{NAME}@3100.service")):
        verify = run("systemd-analyze", "verify", f"--root={root}", name,
                     env=dict(os.environ, MANPATH=os.path.join(root, "usr/share/man")))
        require(verify.returncode == 0 and not verify.stderr.strip(), name + ": " + verify.stdout + verify.stderr)
        security = run("systemd-analyze", "security", f"--root={root}", "--offline=yes", "--no-pager", name)
        level = re.search(r"Overall exposure level for \S+: (\d+\.\d+)", security.stdout)
        require(level, name + ": " + security.stdout + security.stderr)
        require(float(level.group(1)) <= 2.0, f"{name} exposure {level.group(1)}:\n{security.stdout}")
        with open(os.path.join(root, path)) as text:
            settings = text.read()
        limit = re.search(r"^LimitNOFILE=(\d+)$", settings, re.M)
        require(limit and int(limit.group(1)) >= 65536, f"{name}: LimitNOFILE is not raised")
        require(re.search(r"^User=korvanta-sync$", settings, re.M), f"{name} does not run as korvanta-sync")


def as_service_user(command, **kwargs):
    """The command as the service user, with the unit's paths inside the throw-away root."""
    require(service_user, "no service user")
    uid, gid = service_user
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--"] + command


def in_root(argument):
    return os.path.join(root, argument.lstrip("/")) if argument.startswith(("/usr/", "/etc/", "/var/")) else argument


def admin(*arguments, stdin=""):
    program = os.path.join(root, "usr/bin", NAME)
    return run(*as_service_user([program, "--config", os.path.join(root, CONFIG), "--db", database] +
                                list(arguments)), input=stdin)


database = os.path.join(root, STATE, "sync.db")


def exchange(port, key):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/v1/sync",
                                     data=json.dumps({"cursor": 0, "changes": []}).encode(),
                                     headers={"Authorization": f"Bearer {key}", "Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=10) as answer:
            return answer.status, answer.read()
    except urllib.error.HTTPError as refusal:
        return refusal.code, refusal.read()


@check("the unit's command line serves a SQLite file in the state folder as the service user")
def serve():
    with open(os.path.join(root, UNIT)) as text:
        exec_start = re.search(r"^ExecStart=(.+)$", text.read(), re.M).group(1)
    # The unit's own words; only the address (a free port) and the file (inside
    # the throw-away root) differ from an installed service's.
    command = [in_root(argument) for argument in shlex.split(exec_start)]
    command += ["--listen", "127.0.0.1:0", "--db", database]
    linked = admin("link", "-", stdin=KEY + "\n")
    require(linked.returncode == 0, linked.stdout + linked.stderr)
    log = open(os.path.join(tmp, "server.log"), "w+")
    server = subprocess.Popen(as_service_user(command), stderr=log, cwd=os.path.join(root, STATE),
                              env=dict(os.environ, STATE_DIRECTORY=os.path.join(root, STATE)))
    try:
        def listening():
            log.seek(0)
            return re.search(r"event=listening address=127\.0\.0\.1:(\d+)", log.read())
        found = poll(listening, 30)
        require(found, "the server did not start:\n" + open(log.name).read())
        port = int(found.group(1))
        status, body = exchange(port, KEY)
        require(status == 200 and json.loads(body).get("cursor") is not None, f"{status} {body[:200]}")
        status, _ = exchange(port, "kvt_NotLinkedAtAll00")
        require(status == 401, f"an unknown key got {status}")
        owner = os.stat(database)
        require(owner.st_uid == service_user[0], f"the database belongs to uid {owner.st_uid}")
        checked = admin("check")
        require(checked.returncode == 0 and "(current)" in checked.stdout, checked.stdout + checked.stderr)
    finally:
        server.send_signal(signal.SIGTERM)
        status = server.wait(timeout=30)
    require(status == 0, f"stopped with status {status}")


@check("removing the package keeps the data; purging deletes it only when asked")
def remove_and_purge():
    require(os.path.exists(database), "no database to keep")
    removed = dpkg("--remove", NAME)
    require(removed.returncode == 0, removed.stdout + removed.stderr)
    require(not os.path.exists(os.path.join(root, "usr/bin", NAME)), "the program stayed")
    require(os.path.exists(database) and os.path.exists(os.path.join(root, CONFIG)),
            "remove deleted the data or the configuration")
    for answer, kept in (("false", True), ("true", False)):
        if answer == "true":
            again = dpkg("-i", deb)
            require(again.returncode == 0, again.stdout + again.stderr)
        selection = run("debconf-set-selections", input=f"{NAME} {NAME}/purge-data boolean {answer}\n",
                        env=debconf_environment())
        require(selection.returncode == 0, selection.stderr)
        purged = dpkg("--purge", NAME)
        require(purged.returncode == 0, purged.stdout + purged.stderr)
        require(not os.path.exists(os.path.join(root, CONFIG)), "purge kept the configuration")
        require(os.path.exists(database) == kept,
                f"purge with purge-data {answer} {'deleted' if kept else 'kept'} the data")


shutil.rmtree(tmp, ignore_errors=True)
finish()
