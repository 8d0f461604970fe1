#!/usr/bin/env bash
# Manual check: repairs the stand-in's land-registry DXF with zemvista-cli and opens the
# result in LibreCAD under Xvfb, saving a screenshot to shots/librecad.png to look at.
# LibreCAD is installed here, not by install-deps.sh: only this check needs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if ! command -v librecad >/dev/null; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends librecad
fi
cmake --preset dev >/dev/null
cmake --build --preset dev --target zemvista-cli
mkdir -p shots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp tools/tkgm-standin/data/download/parsel.dxf "$work/parsel.dxf"
build/dev/src/cli/zemvista-cli repair "$work/parsel.dxf" -o "$work/parsel.repaired.dxf"
# A fresh configuration without the first-run dialog.
mkdir -p "$work/config/LibreCAD"
printf '[Startup]\nFirstLoad=0\nShowSplash=0\n' > "$work/config/LibreCAD/LibreCAD.conf"
XDG_CONFIG_HOME="$work/config" xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  librecad "$1" >/dev/null 2>&1 &
  pid=$!
  sleep 8
  import -window root shots/librecad.png
  kill $pid' _ "$work/parsel.repaired.dxf"
echo "shots/librecad.png"
