#!/usr/bin/env bash
# Benchmark of zemvista-server with wrk on loopback (not a test): telemetry events per second
# with valid tokens and their p99 latency, session renewals per second, and telemetry p99 while
# sign-ins run beside it; on SQLite and on a throwaway PostgreSQL cluster (fsync on).
#   bench/server.sh [--duration SECONDS] [sqlite] [postgresql] [-- SERVE-OPTIONS…]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev --target zemvista-server
exec python3 bench/server/bench.py build/dev/server/app/zemvista-server "$@"
