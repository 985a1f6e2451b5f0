"""The X11 side of driving korvanta: finding its mapped windows, reading
their pixels and asking them to close, straight over the X connection (a
poll is a few round trips, not a process start, so it can run every few
milliseconds while a start-up is timed).

Shared by the end-to-end test, scripts/screenshots and the program
benchmarks.
"""

import select
import subprocess
import time

from Xlib import X, Xatom, display as xdisplay, error as xerror, protocol

TITLE = "Korvanta"
MAIN_SIZE = (400, 760)

# Where things are in the 400x760 main window while the composer is closed
# and empty (it then has a fixed height, so the controls below the list stay
# put). The first card sits under the title bar and its group's header; the
# point is right of its completion circle, so a tap lands on the card's
# body. Once that card is expanded, Done is the first button of its row.
FIRST_CARD = (250, 95)
DONE_BUTTON = (94, 147)
ACTIVE_TAB = (140, 623)
COMPLETED_TAB = (303, 623)
TRASH_BUTTON = (328, 725)
# A spot on the title bar, away from every control: no hover or tooltip
# stays behind when the pointer rests there.
RESTING_POINT = (390, 14)


class Screen:
    def __init__(self):
        self.dpy = xdisplay.Display()
        self.root = self.dpy.screen().root
        self._pid_atom = self.dpy.intern_atom("_NET_WM_PID")
        self._name_atom = self.dpy.intern_atom("_NET_WM_NAME")
        self._utf8_atom = self.dpy.intern_atom("UTF8_STRING")

    def _window(self, wid):
        return self.dpy.create_resource_object("window", wid)

    def _title(self, window):
        name = window.get_full_property(self._name_atom, self._utf8_atom)
        if name is not None:
            value = name.value
            return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
        return window.get_wm_name()

    def visible_windows(self, pid, title=TITLE):
        """Mapped top-level windows of process pid whose title is exactly
        title. There is no window manager under Xvfb, so the top-level
        windows are the root's children."""
        found = []
        for window in self.root.query_tree().children:
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    continue
                owner = window.get_full_property(self._pid_atom, Xatom.CARDINAL)
                if owner is None or owner.value[0] != pid:
                    continue
                if self._title(window) == title:
                    found.append(window.id)
            except (xerror.BadWindow, xerror.BadDrawable):
                continue  # it went away while we looked
        return found

    def size(self, wid):
        geometry = self._window(wid).get_geometry()
        return (geometry.width, geometry.height)

    def main_windows(self, pid):
        """The program's own 400x760 window, as opposed to a message box."""
        return [wid for wid in self.visible_windows(pid) if self.size(wid) == MAIN_SIZE]

    def pixels(self, wid):
        """The window's pixels as 32-bit words, or None once it is gone."""
        try:
            width, height = self.size(wid)
            return self._window(wid).get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF).data
        except (xerror.BadWindow, xerror.BadDrawable, xerror.BadMatch):
            return None

    def distinct_colours(self, wid):
        data = self.pixels(wid)
        if data is None:
            return 0
        return len({data[i : i + 3] for i in range(0, len(data), 4)})

    def request_close(self, wid):
        """What a title bar's close button makes the window manager send."""
        window = self._window(wid)
        protocols = self.dpy.intern_atom("WM_PROTOCOLS")
        delete = self.dpy.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, 0, 0, 0, 0]))
        window.send_event(event, event_mask=0)
        self.dpy.flush()

    def press_return(self, wid):
        subprocess.run(["xdotool", "windowfocus", "--sync", str(wid)], check=True, timeout=10)
        subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], check=True, timeout=10)

    def click(self, wid, point):
        """A left click at point (window coordinates), then the pointer rests
        off the controls again."""
        x, y = point
        rest_x, rest_y = RESTING_POINT
        subprocess.run(
            ["xdotool", "mousemove", "--window", str(wid), str(x), str(y), "click", "1",
             "mousemove", "--window", str(wid), str(rest_x), str(rest_y)],
            check=True, timeout=10,
        )

    def clipboard_text(self, timeout=5.0):
        """The CLIPBOARD selection as UTF-8 text, asked of its owner as a
        paste would ask it, onto a small unmapped window of our own; None
        when nobody owns it or no answer comes within timeout seconds."""
        clipboard = self.dpy.intern_atom("CLIPBOARD")
        target = self.dpy.intern_atom("KORVANTA_E2E_PASTE")
        window = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent, event_mask=X.PropertyChangeMask)
        try:
            window.convert_selection(clipboard, self._utf8_atom, target, X.CurrentTime)
            self.dpy.flush()
            deadline = time.monotonic() + timeout
            while True:
                while self.dpy.pending_events():
                    event = self.dpy.next_event()
                    if event.type != X.SelectionNotify or event.requestor.id != window.id:
                        continue
                    if event.property == X.NONE:
                        return None
                    answer = window.get_full_property(target, X.AnyPropertyType)
                    if answer is None:
                        return None
                    value = answer.value
                    return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                select.select([self.dpy], [], [], left)
        finally:
            window.destroy()
            self.dpy.flush()

    def save(self, wid, path):
        """A PNG of the window alone."""
        subprocess.run(["import", "-window", str(wid), path], check=True, capture_output=True, timeout=30)
