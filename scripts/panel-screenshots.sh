#!/usr/bin/env bash
# Renders the backend's admin panel in Debian's chromium (headless) with a month of made-up
# usage: sign-in, password, users and usage pages, light and dark, 1280 and 420 pixels wide,
# to PNG files under shots/ (or the folder given with --out). The same run checks the pages.
set -euo pipefail
cd "$(dirname "$0")/.."
out=shots
[ "${1:-}" = "--out" ] && out=$2
bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target zemvista-panel-demo
python3 tests/server/panel_browser.py build/dev/server/testing/zemvista-panel-demo --shots "$out"
ls "$out"/panel-*.png
