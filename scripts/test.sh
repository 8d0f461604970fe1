#!/usr/bin/env bash
# Installs what is missing, checks the C++ format, builds and lints the dev preset, builds the
# default preset's programs and runs the whole test suite; arguments go to the dev preset's ctest
# and select a subset. Two longer checks run when asked for, as CI (.ci/run) asks for both:
#   ZEMVISTA_SANITIZERS=1  the unit and net tests built with AddressSanitizer and
#                          UndefinedBehaviorSanitizer (asan preset), after the dev suite;
#   ZEMVISTA_PACKAGES=1    the Debian packages built from the default preset (the real
#                          land-registry addresses), installed into this machine and run: for
#                          disposable machines only.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Style is checked, not hoped for: every tracked C++ file against .clang-format.
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
cmake --preset dev
cmake --build --preset dev
# And the QML: qmllint exits non-zero on any warning, which fails its target.
cmake --build --preset dev --target all_qmllint
# The programs with the default preset's settings (the real land-registry addresses), so that a
# build setting or code only the release addresses reach cannot break unseen; the packages are
# built from those settings too.
if [ -n "${ZEMVISTA_PACKAGES:-}" ]; then
  bash scripts/package.sh
else
  cmake --preset default
  cmake --build --preset default --target zemvista zemvista-cli zemvista-server
fi
# Headless: GUI tests pick the offscreen platform from ctest; tests that need a
# real display or a session bus start their own. The web engine runs as root only
# without its sandbox.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
ctest --preset dev -j2 "$@"
if [ -n "${ZEMVISTA_SANITIZERS:-}" ]; then
  cmake --preset asan
  cmake --build --preset asan
  ctest --preset asan -j2
fi
if [ -n "${ZEMVISTA_PACKAGES:-}" ]; then
  bash scripts/check-packages.sh --install
fi
