#!/usr/bin/env bash
# Installs what is missing, checks the C++ format, builds the dev preset and runs the whole test
# suite; then builds the unit and net tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (asan preset) and runs them. Arguments go to the dev preset's ctest and select a subset: the
# sanitizer run is left out. Where CI is set (a disposable machine), it also builds the Debian
# packages from the default preset (the real land-registry addresses, so that a build setting
# or code only the release addresses reach cannot break unseen), installs them and runs them.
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
if [ "$#" -eq 0 ]; then
    cmake --preset asan
    cmake --build --preset asan
    ctest --preset asan -j2
fi
if [ -n "${CI:-}" ]; then
  bash scripts/package.sh
  bash scripts/check-packages.sh --install
fi
