#!/usr/bin/env bash
# Slow clients against zemvista-server on loopback (not a test): 1,000 connections that each
# send most of a header block and then one byte a second, from one address and from twenty,
# under a descriptor limit of 1,024; the server's memory and CPU while they hang on, whether a
# new client from another address is served meanwhile, and how many are left after the
# request deadline.
#   bench/slowloris.sh [CONNECTIONS] [-- SERVE-OPTIONS…]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target zemvista-server
exec nice -n 19 python3 bench/server/slowloris.py build/dev/server/app/zemvista-server "$@"
