#!/usr/bin/env bash
# Installs what is missing, checks the C++ format, builds the dev preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Style is checked, not hoped for: every tracked C++ file against .clang-format.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
cmake --preset dev
cmake --build --preset dev
# Headless: GUI tests pick the offscreen platform from ctest; tests that need a
# real display or a session bus start their own. The web engine runs as root only
# without its sandbox.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
ctest --preset dev -j2 "$@"
