#!/usr/bin/env bash
# Installs what is missing, checks the C++ format, builds the dev preset and the programs of the
# default preset (the real land-registry addresses, so that a build setting or code that only
# the release addresses reach cannot break unseen), then runs every test. Where CI is set (a
# disposable machine), it also builds the Debian packages, installs them and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Style is checked, not hoped for: every tracked C++ file against .clang-format.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
cmake --preset dev
cmake --build --preset dev
cmake --preset default
cmake --build --preset default --target zemvista zemvista-cli zemvista-server
# Headless: GUI tests pick the offscreen platform from ctest; tests that need a
# real display or a session bus start their own. The web engine runs as root only
# without its sandbox.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
ctest --preset dev -j2 "$@"
if [ -n "${CI:-}" ]; then
  bash scripts/package.sh
  bash scripts/check-packages.sh --install
fi
