#!/usr/bin/env bash
# What the idle login screen costs under Xvfb's software renderer at 1280×800: CPU time and
# frames while the backdrop moves, from 20 s on with nobody touching it, after a key press,
# with reduced motion asked for, minimised and hidden, and beside it a plain Qt Quick window
# whose text cursor blinks; the long phases last SECONDS (default 30).
#   bench/login-idle.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default > /dev/null
cmake --build --preset default --target loginidle > /dev/null
xvfb-run -a -s "-screen 0 1280x800x24" build/default/bench/loginidle "${1:-30}"
