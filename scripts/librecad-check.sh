#!/usr/bin/env bash
# Manual check: opens a DXF file the program writes in LibreCAD under Xvfb and saves a
# screenshot to look at. LibreCAD is installed here, not by install-deps.sh: only this check
# needs it.
#   scripts/librecad-check.sh                   the stand-in's land-registry DXF, repaired by
#                                               zemvista-cli (shots/librecad.png)
#   scripts/librecad-check.sh --national-grid   the national-grid DXF of the stand-in's parcel
#                                               131001/215/4, a parcel with a hole
#                                               (shots/librecad-tm.png)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if ! command -v librecad >/dev/null; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends librecad
fi
cmake --preset dev >/dev/null
cmake --build --preset dev --target zemvista-cli tkgm-standin
mkdir -p shots
work=$(mktemp -d)
standin=""
trap 'if [ -n "$standin" ]; then kill "$standin" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
if [ "${1:-}" = "--national-grid" ]; then
  # A port of its own for the stand-in; the dev preset's 8181 may be in use by run.sh --dev.
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  build/dev/tools/tkgm-standin/tkgm-standin --port "$port" >/dev/null &
  standin=$!
  sleep 1
  dxf=$(build/dev/src/cli/zemvista-cli download --web-origin "http://127.0.0.1:$port" \
    --api-base "http://127.0.0.1:$port/megsiswebapi.v3.1/api/" 131001 215 4 dxf-tm -o "$work")
  build/dev/src/cli/zemvista-cli parcel --web-origin "http://127.0.0.1:$port" \
    --api-base "http://127.0.0.1:$port/megsiswebapi.v3.1/api/" 131001 215 4 --coords tm
  shot=shots/librecad-tm.png
else
  cp tools/tkgm-standin/data/download/parsel.dxf "$work/parsel.dxf"
  build/dev/src/cli/zemvista-cli repair "$work/parsel.dxf" -o "$work/parsel.repaired.dxf"
  dxf="$work/parsel.repaired.dxf"
  shot=shots/librecad.png
fi
# A fresh configuration without the first-run dialog.
mkdir -p "$work/config/LibreCAD"
printf '[Startup]\nFirstLoad=0\nShowSplash=0\n' > "$work/config/LibreCAD/LibreCAD.conf"
# LibreCAD opens at a view of its own; its "za" command (zoom auto) brings the drawing into
# view, typed through XTest with the pointer over the drawing area.
XDG_CONFIG_HOME="$work/config" xvfb-run -a -s "-screen 0 1600x1200x24" bash -c '
  librecad "$1" >/dev/null 2>&1 &
  pid=$!
  sleep 8
  /usr/bin/python3 - <<"PY"
import ctypes, time
x = ctypes.CDLL("libX11.so.6")
xtest = ctypes.CDLL("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XStringToKeysym.restype = ctypes.c_ulong
display = ctypes.c_void_p(x.XOpenDisplay(None))
xtest.XTestFakeMotionEvent(display, -1, 400, 400, 0)
for name in (b"z", b"a", b"Return"):
    code = x.XKeysymToKeycode(display, x.XStringToKeysym(name))
    xtest.XTestFakeKeyEvent(display, code, 1, 0)
    xtest.XTestFakeKeyEvent(display, code, 0, 0)
    x.XFlush(display)
    time.sleep(0.2)
PY
  sleep 2
  import -window root "$2"
  kill $pid' _ "$dxf" "$shot"
echo "$shot"
