#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
# Without a desktop (no DISPLAY), it runs inside a virtual X server.
#   scripts/run.sh          against the land registry's real services
#   scripts/run.sh --dev    against the loopback stand-in servers, started here
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
[ "${1:-}" = "--dev" ] && preset=dev
bash scripts/install-deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset"

if [ "$preset" = dev ]; then
  build/dev/tools/tkgm-standin/tkgm-standin --port 8181 &
  standin=$!
  trap 'kill $standin 2>/dev/null' EXIT
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "build/$preset/src/app/zemvista"
else
  xvfb-run -a -s "-screen 0 1280x800x24" "build/$preset/src/app/zemvista"
fi
