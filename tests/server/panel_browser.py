#!/usr/bin/env python3
"""The admin panel in a real browser: Debian's chromium, headless, driven through the DevTools
protocol over a pipe (no extra packages). Signs in as the initial administrator, is made to
change the password first, adds and disables a user, reads the usage page with its chart and
signs out. With --shots DIR it saves each page as PNG, light and dark, wide and narrow.

    panel_browser.py DEMO [--shots DIR]     DEMO: the zemvista-panel-demo program
Exit status 0 when every check holds, 1 on a failure, 77 (skipped) without chromium.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import base64
import time


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)
    print("ok:", what)


class Browser:
    def __init__(self, chromium, profile):
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()

        def wire():
            # The protocol travels on descriptors 3 (to the browser) and 4 (from it).
            a, b = os.dup(to_browser_r), os.dup(from_browser_w)
            os.dup2(a, 3)
            os.dup2(b, 4)

        self.process = subprocess.Popen(
            [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--hide-scrollbars", "--user-data-dir=" + profile,
             "--remote-debugging-pipe", "about:blank"],
            preexec_fn=wire, close_fds=False,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._buffer = b""
        self._next_id = 0
        self._events = []
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target, "flatten": True})["sessionId"]
        self.page("Page.enable")
        self.page("Runtime.enable")

    def _send(self, message):
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")

    def _receive(self, deadline):
        while b"\0" not in self._buffer:
            if time.monotonic() > deadline:
                raise Failure("the browser did not answer in time")
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise Failure("the browser went away")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None, timeout=30):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self._send(message)
        deadline = time.monotonic() + timeout
        while True:
            answer = self._receive(deadline)
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise Failure(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self._events.append(answer)

    def page(self, method, params=None):
        return self.call(method, params, self.session)

    def wait_for_load(self, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            for event in self._events:
                if event.get("method") == "Page.loadEventFired":
                    self._events.remove(event)
                    return
            self._events.append(self._receive(deadline))

    def go(self, url):
        self._events.clear()
        self.page("Page.navigate", {"url": url})
        self.wait_for_load()

    def js(self, expression):
        result = self.page("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise Failure(f"script failed: {expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def submit(self, form_selector, values):
        """Fills the fields of a form as a user types them and presses its submit button."""
        self._events.clear()
        self.js("(() => { const form = document.querySelector(%s); const values = %s;"
                " for (const [name, value] of Object.entries(values))"
                "   form.elements[name].value = value;"
                " form.querySelector('button[type=submit]').click(); })()"
                % (json.dumps(form_selector), json.dumps(values)))
        self.wait_for_load()

    def path(self):
        return self.js("location.pathname")

    def text(self):
        return self.js("document.body.innerText")

    def shoot(self, file, width, dark):
        self.page("Emulation.setEmulatedMedia", {"features": [
            {"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})
        self.page("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": 800, "deviceScaleFactor": 1, "mobile": False})
        height = self.js("Math.max(800, document.documentElement.scrollHeight)")
        self.page("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        data = self.page("Page.captureScreenshot", {"format": "png"})["data"]
        with open(file, "wb") as out:
            out.write(base64.b64decode(data))
        self.page("Emulation.setDeviceMetricsOverride",
                  {"width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})
        self.page("Emulation.setEmulatedMedia", {"features": []})

    def close(self):
        try:
            self.call("Browser.close", timeout=5)
        except Failure:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def main():
    args = sys.argv[1:]
    shots = None
    if "--shots" in args:
        shots = args[args.index("--shots") + 1]
        os.makedirs(shots, exist_ok=True)
    demo_program = args[0]
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("chromium is not installed (Debian package chromium): skipped")
        return 77

    demo = subprocess.Popen([demo_program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True)
    profile = tempfile.mkdtemp(prefix="zv-chromium-")
    browser = None
    try:
        line = demo.stdout.readline()
        if "zemvista-panel-demo: " not in line:
            raise Failure("the demo server did not start")
        origin = line.split(": ", 1)[1].strip()
        browser = Browser(chromium, profile)

        def snapshot(name):
            if shots:
                for width, suffix in ((1280, ""), (420, "-narrow")):
                    for dark in (False, True):
                        browser.shoot(os.path.join(
                            shots, f"panel-{name}{suffix}-{'dark' if dark else 'light'}.png"),
                            width, dark)

        browser.go(origin + "/admin")
        check(browser.path() == "/admin/login", "an unsigned visitor lands on the sign-in page")
        check(browser.js("document.cookie") == "",
              "the sign-in form's cookie is out of reach of scripts (HttpOnly)")
        snapshot("login")

        browser.submit("form", {"username": "admin", "password": "yanlis"})
        check("Kullanıcı adı veya şifre hatalı." in browser.text(), "a wrong password is refused")

        browser.submit("form", {"username": "admin", "password": "kumru"})
        check(browser.path() == "/admin/password",
              "the initial password leads to the password form first")
        check("ilk şifreyi kullanıyor" in browser.text(), "the form says why")
        check(browser.js("document.querySelector('header nav') === null"),
              "no other section is offered before the password is changed")
        snapshot("password")
        browser.go(origin + "/admin/usage")
        check(browser.path() == "/admin/password", "other pages lead back to the password form")

        browser.submit("form[action='/admin/password']",
                       {"current": "kumru", "new": "yeni-yonetici-parolasi",
                        "repeat": "yeni-yonetici-parolasi"})
        check(browser.path() == "/admin/users", "a new password opens the users page")
        check("Şifreniz değiştirildi." in browser.text(), "and says the password was changed")
        rows = browser.js("document.querySelectorAll('tbody tr').length")
        check(rows == 5, f"the users page lists the five users ({rows})")

        browser.submit("form[action='/admin/users/add']",
                       {"username": "deniz", "displayName": "Deniz Şahin",
                        "email": "deniz@example.org", "role": "user",
                        "password": "deniz-parolasi"})
        check("“deniz” kullanıcısı eklendi." in browser.text(), "a user is added")
        check(browser.js("document.querySelectorAll('tbody tr').length") == 6,
              "and appears in the list")

        browser.submit("form[action='/admin/users/disable']:has(input[value='ayse'])", {})
        check("“ayse” devre dışı bırakılsın mı?" in browser.text(),
              "disabling a user asks first")
        snapshot("confirm-disable")
        browser.go(origin + "/admin/users")
        check("“ayse” devre dışı" not in browser.text(), "and “Vazgeç” changes nothing")
        browser.submit("form[action='/admin/users/disable']:has(input[value='ayse'])", {})
        browser.submit("form[action='/admin/users/disable']:has(input[name='confirm'])", {})
        check("“ayse” devre dışı bırakıldı" in browser.text(), "a user is disabled once confirmed")

        browser.submit("form[action='/admin/users/revoke']:has(input[value='deniz'])", {})
        check("“deniz” kullanıcısının oturumları kapatılsın mı?" in browser.text(),
              "ending a user's sessions asks first")
        snapshot("confirm-revoke")
        browser.go(origin + "/admin/users")

        browser.submit("form[action='/admin/users/password']:has(input[value='deniz'])",
                       {"password": "gecici-1", "repeat": "gecici-2"})
        check("Şifreler birbiriyle aynı değil." in browser.text(), "a reset asks twice")
        browser.submit("form[action='/admin/users/password']:has(input[value='deniz'])",
                       {"password": "gecici-1", "repeat": "gecici-1"})
        check("İlk girişte yeni bir şifre belirlemesi istenecek." in browser.text(),
              "a reset password is to be changed at the next sign-in")
        check("Geçici şifre: ilk girişte değiştirilecek" in browser.text(),
              "and the users page says so")
        browser.js("document.querySelectorAll('details').forEach(d => { d.open = false; });"
                   "document.querySelector('tr:has(input[value=deniz]) details').open = true")
        snapshot("users")

        browser.go(origin + "/admin/usage")
        check(browser.path() == "/admin/usage", "the usage page opens")
        bars = browser.js("document.querySelectorAll('svg.chart rect').length")
        check(bars > 40, f"the chart draws the month's bars ({bars})")
        check(browser.js("document.querySelector('svg.chart').getBoundingClientRect().height")
              > 200, "the chart is drawn at full size")
        text = browser.text()
        check("sorgu limitiniz" in text, "the daily-limit refusal is among the frequent errors")
        check("DXF" in text and "KML" in text, "the downloaded formats are listed")
        check("NaN değer" in text, "DXF repairs show their NaN and coordinate counts")
        check("Başarı oranı %" in text and "," in text.split("Başarı oranı %")[1][:6],
              "percentages are written the Turkish way")
        check("Tarayıcı modunda yapılan indirmeler sayılmaz" in text,
              "the page says browser-mode downloads are not counted")
        # On a narrow screen the chart scrolls, and opens on today, not on the oldest days.
        browser.page("Emulation.setDeviceMetricsOverride",
                     {"width": 420, "height": 800, "deviceScaleFactor": 1, "mobile": False})
        shown = browser.js(
            "(() => { const figure = document.querySelector('figure');"
            " const box = figure.getBoundingClientRect();"
            " const bars = [...document.querySelectorAll('svg.chart rect')]"
            "   .map(r => r.getBoundingClientRect());"
            " const last = bars.reduce((a, b) => (b.right > a.right ? b : a));"
            " const first = bars.reduce((a, b) => (b.left < a.left ? b : a));"
            " return {scrolls: figure.scrollWidth > figure.clientWidth,"
            "   lastInView: last.right <= box.right + 1 && last.left >= box.left - 1,"
            "   firstInView: first.left >= box.left - 1}; })()")
        browser.page("Emulation.setDeviceMetricsOverride",
                     {"width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False})
        check(shown["scrolls"], "the narrow chart scrolls")
        check(shown["lastInView"], "the narrow chart shows today's bars")
        check(not shown["firstInView"], "and the oldest days are scrolled away")
        snapshot("usage")

        browser.submit("form.signout", {})
        check(browser.path() == "/admin/login", "signing out leads to the sign-in page")
        browser.go(origin + "/admin/users")
        check(browser.path() == "/admin/login", "and the session is gone")
        print("all checks passed")
        return 0
    except Failure as failure:
        print("FAIL:", failure)
        return 1
    finally:
        if browser:
            browser.close()
        demo.terminate()
        demo.wait(timeout=10)
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
