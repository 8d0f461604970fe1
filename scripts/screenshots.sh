#!/usr/bin/env bash
# Renders the program's screens, light and dark, at 1280 and 420 pixels wide,
# to PNG files under shots/ (or the folder given with --out). Extra arguments
# name the scenes to render.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev --target zemvista-screenshots
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
# Xvfb with Mesa draws Material's elevated controls; the offscreen platform does not.
xvfb-run -a -s "-screen 0 1600x1000x24" build/dev/tools/screenshots/zemvista-screenshots "$@"
