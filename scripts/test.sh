#!/usr/bin/env bash
# Installs what is missing, builds the dev preset and runs the whole test suite; then builds the
# unit and net tests with AddressSanitizer and UndefinedBehaviorSanitizer (asan preset) and runs
# them. Arguments go to the dev preset's ctest and select a subset: the sanitizer run is left out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev
# Headless: GUI tests pick the offscreen platform from ctest; tests that need a
# real display or a session bus start their own. The web engine runs as root only
# without its sandbox.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
ctest --preset dev -j2 "$@"
if [ "$#" -eq 0 ]; then
    cmake --preset asan
    cmake --build --preset asan
    ctest --preset asan -j2
fi
