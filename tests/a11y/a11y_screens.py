#!/usr/bin/python3
"""The program's screens through the desktop's accessibility interface (AT-SPI), the way a
screen reader such as Orca meets them: no mouse, only the press actions AT-SPI offers, key
presses and the focus events the program sends.

    dbus-run-session -- python3 a11y_screens.py PROGRAM

PROGRAM is zemvista-a11y-app: the program wired to an in-process land-registry stand-in.
The script starts what it needs itself (a virtual X display, the accessibility bus) inside
the session bus that dbus-run-session gives it, and stops it again. Every wait is on a
condition (an object appearing, a state, an event), with a time limit.
"""

import ctypes
import os
import re
import select
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = None
LIMIT = 20.0  # seconds any one expected change may take

# Set by Desktop.start(): pyatspi can only be imported once the accessibility bus runs.
pyatspi = None
GLib = None


class X:
    """The virtual display through Xlib and XTest: the input focus a window manager would
    give, key presses, and window titles as the platform sees them."""

    # Turkish letters that a US keyboard map lacks; mapped onto spare key codes before the
    # program starts, so that it reads them with its first keymap.
    EXTRA = "ıİçÇşŞğĞöÖüÜ"

    def __init__(self):
        self.lib = ctypes.CDLL("libX11.so.6")
        self.xtest = ctypes.CDLL("libXtst.so.6")
        self.lib.XOpenDisplay.restype = ctypes.c_void_p
        self.lib.XStringToKeysym.restype = ctypes.c_ulong
        self.lib.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.lib.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        deadline = time.monotonic() + LIMIT
        while not (display := self.lib.XOpenDisplay(None)):
            if time.monotonic() > deadline:
                raise RuntimeError("cannot open the X display " + os.environ.get("DISPLAY", ""))
            time.sleep(0.05)
        self.display = ctypes.c_void_p(display)
        # A window that went away between finding and focusing it is no reason to stop.
        self.ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda display, event: 0)
        self.lib.XSetErrorHandler(self.ignore_errors)

    def keysym(self, char):
        if char == " ":
            return self.lib.XStringToKeysym(b"space")
        if char.isascii():
            return self.lib.XStringToKeysym(char.encode())
        return 0x1000000 | ord(char)

    def map_extra_letters(self):
        low, high = ctypes.c_int(), ctypes.c_int()
        self.lib.XDisplayKeycodes(self.display, ctypes.byref(low), ctypes.byref(high))
        per = ctypes.c_int()
        count = high.value - low.value + 1
        table = self.lib.XGetKeyboardMapping(self.display, low.value, count, ctypes.byref(per))
        free = [low.value + i for i in range(count)
                if all(table[i * per.value + j] == 0 for j in range(per.value))]
        self.lib.XFree(table)
        for char, code in zip(self.EXTRA, reversed(free)):
            syms = (ctypes.c_ulong * 2)(self.keysym(char), self.keysym(char))
            self.lib.XChangeKeyboardMapping(self.display, code, 2, syms, 1)
        self.lib.XSync(self.display, 0)

    def key(self, name, shift=False):
        code = self.lib.XKeysymToKeycode(self.display, self.lib.XStringToKeysym(name.encode()))
        self.press(code, shift)

    def press(self, code, shift=False):
        shift_code = self.lib.XKeysymToKeycode(self.display, self.lib.XStringToKeysym(b"Shift_L"))
        if shift:
            self.xtest.XTestFakeKeyEvent(self.display, shift_code, 1, 0)
        self.xtest.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtest.XTestFakeKeyEvent(self.display, code, 0, 0)
        if shift:
            self.xtest.XTestFakeKeyEvent(self.display, shift_code, 0, 0)
        self.lib.XFlush(self.display)

    def type(self, text):
        for char in text:
            code = self.lib.XKeysymToKeycode(self.display, self.keysym(char))
            if not code:
                raise ValueError("no key for %r" % char)
            self.press(code)

    def focus(self, window):
        # RevertToParent, CurrentTime: what a window manager does when it activates a window.
        self.lib.XSetInputFocus(self.display, ctypes.c_ulong(window), 2, 0)
        self.lib.XSync(self.display, 0)

    @staticmethod
    def top_levels():
        """(window id, _NET_WM_NAME) of every window with a title."""
        tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True,
                              text=True, check=True).stdout
        found = []
        # Only mapped windows with a class (a real top level, not Qt's helper windows).
        for match in re.finditer(r"^\s+(0x[0-9a-f]+) \".*\": \(\"", tree, re.M):
            window = match.group(1)
            name = subprocess.run(["xprop", "-id", window, "_NET_WM_NAME"], capture_output=True,
                                  text=True).stdout
            title = re.match(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"$', name.strip())
            if title:
                found.append((int(window, 16), title.group(1)))
        return found


class Desktop:
    """A virtual display and the accessibility bus, inside the current session bus."""

    def __init__(self):
        self.processes = []
        self.logs = None

    def start(self):
        global pyatspi, GLib
        self.logs = tempfile.TemporaryDirectory()
        xvfb_log = open(os.path.join(self.logs.name, "xvfb.log"), "w")
        read, write = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=xvfb_log, stderr=xvfb_log)
        self.processes.append(xvfb)
        os.close(write)
        # The number ends with a newline, which may come in a write of its own: closing the
        # pipe before it arrives kills the server.
        number = b""
        deadline = time.monotonic() + LIMIT
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read], [], [], LIMIT)
            chunk = os.read(read, 16) if ready else b""
            if not chunk:
                break
            number += chunk
        number = number.decode().strip()
        os.close(read)
        if not number or xvfb.poll() is not None:
            with open(xvfb_log.name) as log:
                raise RuntimeError("Xvfb did not start:\n" + log.read())
        os.environ["DISPLAY"] = ":" + number

        self.processes.append(subprocess.Popen(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        from gi.repository import Gio, GLib as glib
        GLib = glib
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)

        def bus_up():
            reply = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "NameHasOwner",
                                      GLib.Variant("(s)", ("org.a11y.Bus",)), None, 0, -1, None)
            return reply.unpack()[0]
        deadline = time.monotonic() + LIMIT
        while not bus_up():
            if time.monotonic() > deadline:
                raise RuntimeError("the accessibility bus did not start")
            time.sleep(0.05)
        import pyatspi as atspi
        pyatspi = atspi

        self.x = X()
        self.x.map_extra_letters()

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            process.wait(10)
        if self.logs:
            self.logs.cleanup()


DESKTOP = Desktop()


def pump():
    """Lets the accessibility events that have arrived be handled."""
    context = GLib.MainContext.default()
    while context.iteration(False):
        pass


def states(node):
    return {pyatspi.stateToString(s) for s in node.getState().getStates()}


def walk(node):
    yield node
    for child in node:
        if child is not None:
            yield from walk(child)


class ScreenTest(unittest.TestCase):
    """Starts the program afresh for each test, with its own home folder."""

    # Signed in before start-up, so the first screen is the native query screen; otherwise the
    # login screen.
    signed_in = True

    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        self.downloads = os.path.join(self.home.name, "Downloads")
        os.mkdir(self.downloads)
        self.focus_events = []
        self.sensitivity_events = []
        self.listeners = {"focus:": lambda event: self.focus_events.append(event),
                          "object:state-changed:sensitive":
                              lambda event: self.sensitivity_events.append(event)}
        for kind, listener in self.listeners.items():
            pyatspi.Registry.registerEventListener(listener, kind)

        env = dict(os.environ, HOME=self.home.name, QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8", LANGUAGE="")
        for variable in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_DOWNLOAD_DIR"):
            env.pop(variable, None)
        self.log = open(os.path.join(self.home.name, "program.log"), "w")
        arguments = [PROGRAM] if self.signed_in else [PROGRAM, "--signed-out"]
        self.program = subprocess.Popen(arguments, env=env, stdout=self.log, stderr=self.log)
        self.app = self.wait_for(self.find_app, "the program on the accessibility bus")
        self.frame = self.wait_for(lambda: self.find("Zemvista", "frame", root=self.app),
                                   "the main window")
        first = ("İL", "push button") if self.signed_in else ("Giriş yap", "push button")
        self.wait_for(lambda: self.find(*first), "the first screen")
        window = self.wait_for(lambda: next((w for w, title in X.top_levels()
                                             if title == "Zemvista"), None), "the X window")
        DESKTOP.x.focus(window)
        self.wait_for(lambda: "active" in states(self.frame), "the window to be active")

    def tearDown(self):
        for kind, listener in self.listeners.items():
            pyatspi.Registry.deregisterEventListener(listener, kind)
        self.program.terminate()
        self.program.wait(10)
        self.log.close()
        result = self._outcome.result
        if any(test is self for test, _ in result.errors + result.failures):
            with open(os.path.join(self.home.name, "program.log")) as log:
                sys.stderr.write("--- program output ---\n" + log.read())
        self.home.cleanup()

    # Finding and waiting

    def find_app(self):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == self.program.pid:
                return app
        return None

    def find(self, name=None, role=None, root=None, visible=True):
        """The first object with that name and role; by default only one on screen or
        scrolled out of sight, not a hidden one."""
        root = root or self.app
        root.clear_cache()
        for node in walk(root):
            try:
                if name is not None and node.name != name:
                    continue
                if role is not None and node.getRoleName() != role:
                    continue
                if visible and "visible" not in states(node):
                    continue
                return node
            except Exception:  # the object went away while we looked
                continue
        return None

    def wait_for(self, condition, what, limit=LIMIT):
        deadline = time.monotonic() + limit
        while True:
            pump()
            try:
                found = condition()
            except GLib.GError:  # an object went away while the condition read it; look again
                found = None
            if found:
                return found
            if time.monotonic() > deadline:
                self.fail("timed out waiting for %s; the program showed:\n%s"
                          % (what, self.tree_text()))
            time.sleep(0.05)

    def tree_text(self):
        lines = []

        def add(node, depth):
            try:
                lines.append("%s[%s] %r %s" % ("  " * depth, node.getRoleName(), node.name,
                                               ",".join(sorted(states(node)))))
                for child in node:
                    if child is not None:
                        add(child, depth + 1)
            except Exception:
                pass
        if getattr(self, "app", None) is not None:
            self.app.clear_cache()
            add(self.app, 0)
        return "\n".join(lines)

    def wait_gone(self, name, role, what):
        self.wait_for(lambda: self.find(name, role) is None, what)

    @staticmethod
    def has_event(events, name, role=None, detail=None):
        for event in events:
            try:
                if (event.source.name == name and (role is None or event.source.getRoleName() == role)
                        and (detail is None or event.detail1 == detail)):
                    return True
            except Exception:  # its object is gone
                continue
        return False

    def wait_for_focus(self, name, role, limit=LIMIT):
        """Waits for the focus event a screen reader announces."""
        self.wait_for(lambda: self.has_event(self.focus_events, name, role),
                      "a focus event for %s %r" % (role, name), limit)
        self.focus_events.clear()

    # Acting

    def press(self, node):
        """The press action, as a screen reader's "activate" gives it."""
        action = node.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        self.assertIn("Press", names, "%s %r offers no press action" % (node.getRoleName(), node.name))
        action.doAction(names.index("Press"))

    def press_named(self, name, role="push button"):
        node = self.wait_for(lambda: self.find(name, role), "%s %r" % (role, name))
        self.press(node)

    def tab_to(self, name, role="push button", limit=30):
        """Moves the keyboard focus with Tab until it reaches the named control, which then
        is in sight: the page scrolls to the focus."""
        for _ in range(limit):
            self.focus_events.clear()
            DESKTOP.x.key("Tab")
            self.wait_for(lambda: self.focus_events, "the focus to move on Tab")
            event = self.focus_events[-1]
            if event.source.name == name and event.source.getRoleName() == role:
                self.focus_events.clear()
                return event.source
        self.fail("Tab never reached %s %r" % (role, name))

    def choose(self, field, unit, search=None):
        """Opens a selection field's picker, narrows it by typing if asked, and takes a row."""
        self.focus_events.clear()
        self.press_named(field)
        sheet = self.wait_for(lambda: self.find(field, "dialog"), "the %s picker" % field)
        self.wait_for_focus("Ara…", "text")
        if search is not None:
            DESKTOP.x.type(search)
            self.wait_for(lambda: [n.name for n in walk(sheet) if n.getRoleName() == "list item"]
                          == [unit], "%r alone in the %s list" % (unit, field))
            DESKTOP.x.key("Return")
        else:
            self.press(self.wait_for(lambda: self.find(unit, "list item", root=sheet),
                                     "%r in the %s list" % (unit, field)))
        self.wait_gone(field, "dialog", "the %s picker to close" % field)
        # The focus goes back to the field, which now reads the choice.
        self.wait_for_focus(field, "push button")
        self.assertEqual(self.find(field, "push button").description, unit)


class BlockParcelQuery(ScreenTest):

    def test_query_download_and_save(self):
        tab = self.find("Ada / Parsel", "page tab")
        self.press(tab)
        self.wait_for(lambda: "selected" in states(tab), "the tab to be selected")
        self.wait_for(lambda: self.find("Ada / Parsel ile sorgu", "label"), "the tab's heading")

        # A field that cannot be chosen yet says so, and says when that changes. The tab's
        # objects reach the bus one by one, so the heading being there does not mean the field is.
        district = self.wait_for(lambda: self.find("İLÇE", "push button"), "the İLÇE field")
        self.assertNotIn("sensitive", states(district))
        self.choose("İL", "İstanbul", search="ist")
        self.assertIn("sensitive", states(self.find("İLÇE", "push button")))
        self.wait_for(lambda: self.has_event(self.sensitivity_events, "İLÇE", detail=1),
                      "the event telling that İLÇE can be chosen now")
        self.choose("İLÇE", "Kadıköy")
        self.choose("MAHALLE", "Caferağa")

        query = self.find("Parseli Sorgula", "push button")
        self.assertNotIn("sensitive", states(query))
        # Tab moves on from the field, and the screen reader hears where it went.
        DESKTOP.x.key("Tab")
        self.wait_for_focus("ADA", "text")
        DESKTOP.x.type(" 7 ")
        DESKTOP.x.key("Tab")
        self.wait_for_focus("PARSEL", "text")
        DESKTOP.x.type("202")
        self.wait_for(lambda: "sensitive" in states(query), "the query button to be enabled")
        self.press(query)

        self.wait_for(lambda: self.find("Parsel Detayı", "label"), "the parcel detail view")
        self.wait_for(lambda: self.find("7 / 202", "label"), "the parcel's ada / parsel")

        # The outline's card: the zones are toggles (Qt reports a checkable button as a check
        # box) with the chosen one checked, switched by a press action; each corner of the
        # table is read as one item. The card lies below the window's fold, where Qt does not
        # mark its items visible.
        own = self.wait_for(lambda: self.find("TM30 (otomatik)", "check box", visible=False),
                            "the zone of the parcel")
        self.assertIn("checked", states(own))
        self.press(self.find("TM27", "check box", visible=False))
        self.wait_for(lambda: "checked" in states(self.find("TM27", "check box", visible=False)),
                      "TM27 to be chosen")
        self.wait_for(lambda: self.find("ITRF96 / TUREF TM27 (EPSG:5253)", "label", visible=False),
                      "the chosen zone's name")
        self.assertNotIn("checked", states(self.find("TM30 (otomatik)", "check box", visible=False)))
        self.wait_for(lambda: next((n for n in walk(self.app) if n.getRoleName() == "list item"
                                    and n.name.startswith("1. köşe: Y ")), None),
                      "the first corner of the table")
        self.press(self.find("Tabloyu Kopyala", "push button", visible=False))
        self.wait_for(lambda: self.find("Köşe koordinatları panoya kopyalandı.", "notification"),
                      "the snack bar telling that the table was copied")

        # The DXF file through the platform's save dialog, in Turkish.
        dxf = self.tab_to("DXF")
        self.press(dxf)
        dialog = self.wait_for(lambda: self.find("DXF dosyasını kaydet", "dialog", visible=False),
                               "the save dialog")
        self.assertIn("DXF dosyasını kaydet", [title for _, title in X.top_levels()],
                      "the platform shows the dialog's title as it is, with nothing added")
        for text, role in (("Kaydet", "push button"), ("İptal", "push button"),
                           ("Dosya adı:", "label"), ("Arama konumu:", "label"),
                           ("Dosyaların türü:", "label"), ("Yeni Klasör Oluştur", "push button")):
            self.wait_for(lambda: self.find(text, role, root=dialog, visible=False),
                          "%s %r in the save dialog" % (role, text))
        self.press(self.find("Kaydet", "push button", root=dialog, visible=False))
        sheet = self.wait_for(lambda: self.find("DXF düzeltildi ve kaydedildi", "dialog"),
                              "the repair result sheet")
        saved = os.path.join(self.downloads, "tkgm-parsel-812-7-202.dxf")
        self.assertTrue(os.path.isfile(saved))
        self.wait_for(lambda: self.find("Aç", "push button", root=sheet), "the sheet's Aç button")
        # Read too: what was saved, where, and what the repair did.
        for text in ("tkgm-parsel-812-7-202.dxf", self.downloads, "Uygulanan düzeltmeler",
                     "VPORT görünüm merkezi & sınırlar yeniden hesaplandı"):
            self.wait_for(lambda: next((n for n in walk(sheet) if n.name == text), None),
                          "%r read in the sheet" % text)
        self.wait_for(lambda: next((n for n in walk(sheet)
                                    if n.name.endswith(" koordinat dönüştürüldü")), None),
                      "the sheet's coordinates row")
        DESKTOP.x.key("Escape")
        self.wait_gone("DXF düzeltildi ve kaydedildi", "dialog", "the sheet to close")

        # Saving over it asks first, in Turkish too.
        self.press(dxf)
        dialog = self.wait_for(lambda: self.find("DXF dosyasını kaydet", "dialog", visible=False),
                               "the save dialog again")
        self.press(self.find("Kaydet", "push button", root=dialog, visible=False))
        question = self.wait_for(
            lambda: next((n for n in walk(self.app) if n.getRoleName() == "alert"), None),
            "the question before replacing the file")
        for answer in ("Evet", "Hayır"):
            self.wait_for(lambda: self.find(answer, "push button", root=question, visible=False),
                          "the question's %s button" % answer)
        self.press(self.find("Evet", "push button", root=question, visible=False))
        self.wait_for(lambda: self.find("DXF düzeltildi ve kaydedildi", "dialog"),
                      "the repair result sheet after replacing")
        self.assertEqual(os.listdir(self.downloads), ["tkgm-parsel-812-7-202.dxf"])


class AddressWalk(ScreenTest):

    def test_keyboard_focus_reaches_the_fields(self):
        stops = [("Tarayıcı moduna geç", "push button"), ("Tema", "push button"),
                 ("Yönetici", "push button"), ("Menü", "push button"), ("Adres", "page tab"),
                 ("Ada / Parsel", "page tab"), ("İL", "push button")]
        for name, role in stops:
            DESKTOP.x.key("Tab")
            self.wait_for_focus(name, role)

    def test_walk_to_a_door_number(self):
        self.choose("İL", "ANKARA")
        self.choose("İLÇE", "ÇANKAYA")
        # Typed in small letters with the Turkish dotless ı, found in the register's capitals.
        self.choose("MAHALLE", "KIZILAY", search="kızılay")
        self.choose("SOKAK / CADDE", "ATATÜRK BULVARI")
        self.choose("KAPI NO", "12A")
        self.wait_for(lambda: self.find("39.920800, 32.854100", "label"), "the coordinates")

        self.press(self.tab_to("Ada / Parsel sekmesine geç"))
        tab = self.find("Ada / Parsel", "page tab")
        self.wait_for(lambda: "selected" in states(tab), "the block/parcel tab")
        self.wait_for(lambda: self.find("Ada / Parsel ile sorgu", "label"), "its heading")

    def test_picker_rows_are_read_as_the_arrows_reach_them(self):
        self.press_named("İL")
        sheet = self.wait_for(lambda: self.find("İL", "dialog"), "the picker")
        list_ = self.wait_for(lambda: self.find("İL", "list", root=sheet), "its list")
        self.wait_for(lambda: self.find("ANKARA", "list item", root=list_), "its rows")
        self.wait_for_focus("Ara…", "text")
        # The first arrow names where the keyboard stands, the next ones move it.
        for row in ("ANKARA", "İSTANBUL"):
            DESKTOP.x.key("Down")
            self.wait_for_focus(row, "list item")
        DESKTOP.x.key("Return")
        self.wait_for_focus("İL", "push button")
        self.assertEqual(self.find("İL", "push button").description, "İSTANBUL")

        # Opening again marks the chosen row as selected.
        self.press_named("İL")
        sheet = self.wait_for(lambda: self.find("İL", "dialog"), "the picker again")
        chosen = self.wait_for(lambda: self.find("İSTANBUL", "list item", root=sheet), "the row")
        self.assertIn("selected", states(chosen))
        self.press_named("Kapat")
        self.wait_gone("İL", "dialog", "the picker to close")


class BatchPage(ScreenTest):

    def test_app_menu_and_the_batch_page(self):
        self.press_named("Menü")
        clear = self.wait_for(
            lambda: next((n for n in walk(self.app) if n.getRoleName() == "menu item"
                          and n.name.startswith("Önbelleği temizle, ")), None),
            "the menu's Önbelleği temizle with the cache's size")
        self.press(clear)
        self.wait_for(lambda: self.find("Önbellek temizlendi.", "notification", visible=False),
                      "the snack bar after clearing")

        self.press_named("Menü")
        self.press(self.wait_for(lambda: self.find("Toplu İndirme", "menu item"),
                                 "the menu's Toplu İndirme"))
        self.wait_for(lambda: self.find("Toplu indirme", "label"), "the batch page's heading")
        for name, role in (("CSV DOSYASI", "push button"), ("KLASÖR", "push button"),
                           ("DXF", "check box"), ("PDF", "check box"), ("Başlat", "push button")):
            self.wait_for(lambda: self.find(name, role), "%s %r" % (role, name))
        self.assertEqual(self.find("CSV DOSYASI", "push button").description, "Seçiniz…")
        # Nothing to start from before a file and a folder are chosen.
        self.assertNotIn("sensitive", states(self.find("Başlat", "push button")))
        self.press(self.find("PDF", "check box"))
        self.wait_for(lambda: "checked" in states(self.find("PDF", "check box")), "PDF chosen")

        self.press_named("Geri")
        self.wait_for(lambda: self.find("İL", "push button"), "the query screen again")


class SignIn(ScreenTest):
    signed_in = False

    def test_sign_in_from_the_keyboard(self):
        # The login screen opens with the focus in the user name field.
        self.wait_for(lambda: "focused" in states(self.find("Kullanıcı adı", "text")),
                      "the focus in the user name field")
        for name, role in (("Şifreyi göster", "push button"), ("Beni hatırla", "check box"),
                           ("Şifremi unuttum", "push button"), ("Giriş yap", "push button")):
            self.wait_for(lambda: self.find(name, role), "%s %r on the login screen" % (role, name))

        # Nothing typed: the press asks for both fields and the screen stays.
        self.press_named("Giriş yap")
        self.wait_for(lambda: self.find("Kullanıcı adı gerekli", "label"), "the field messages")
        self.wait_for(lambda: self.find("Şifre gerekli", "label"), "the password field's message")

        self.focus_events.clear()
        DESKTOP.x.type("admin")
        DESKTOP.x.key("Return")
        # A hidden password keeps its name, and only its mask reaches the bus.
        self.wait_for_focus("Şifre", "password text")
        DESKTOP.x.type("kumru")
        password = self.find("Şifre", "password text")
        self.wait_for(lambda: password.queryText().getText(0, -1) == "•••••", "the mask")

        DESKTOP.x.key("Return")
        self.wait_for(lambda: self.find("İL", "push button"), "the native query screen")
        self.assertIsNone(self.find("Giriş yap", "push button"))
        self.wait_for(lambda: self.find("Yönetici", "push button"),
                      "the account tile naming the user")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    try:
        DESKTOP.start()
        result = unittest.main(exit=False, verbosity=2).result
    finally:
        DESKTOP.stop()
    sys.exit(0 if result.wasSuccessful() else 1)
