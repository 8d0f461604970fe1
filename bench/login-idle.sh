#!/usr/bin/env bash
# What the idle login screen costs: CPU time and frames over SECONDS (default 30) each shown,
# minimised, hidden, and shown with the backdrop's clock stopped, under Xvfb at 1280×800.
#   bench/login-idle.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default > /dev/null
cmake --build --preset default --target loginidle > /dev/null
xvfb-run -a -s "-screen 0 1280x800x24" build/default/bench/loginidle "${1:-30}"
