#!/usr/bin/env bash
# Starts the land-registry stand-in on 127.0.0.1:8181, where the dev preset points the
# program and zemvista-cli. Builds it first when the dev build lacks it.
#   scripts/standin.sh [--log FILE] [--port N] [--daily-limit N]
set -euo pipefail
cd "$(dirname "$0")/.."
standin=build/dev/tools/tkgm-standin/tkgm-standin
if [ ! -x "$standin" ]; then
  bash scripts/install-deps.sh
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target tkgm-standin
fi
exec "$standin" --port 8181 "$@"
