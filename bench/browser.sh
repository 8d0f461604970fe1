#!/usr/bin/env bash
# Browser mode beside a bare web page, under Xvfb at 1280×800, against the land-registry
# stand-in: the time from pressing "Tarayıcı moduna geç" to the stand-in's page drawn, and the
# memory (PSS, KiB) of the program and its web engine processes with the page open; then the
# same page in a window that holds nothing but a WebEngineView. ROUNDS (default 5) of each,
# in turns, every run in a fresh process with a fresh web profile; medians at the end.
#   bench/browser.sh [ROUNDS] [PRESET]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-5}"
preset="${2:-default}"
cmake --preset "$preset" > /dev/null
cmake --build --preset "$preset" --target browserstart tkgm-standin > /dev/null
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

port="${BENCH_PORT:-8191}"
"build/$preset/tools/tkgm-standin/tkgm-standin" --port "$port" > /dev/null 2>&1 &
standin=$!
trap 'kill $standin 2>/dev/null' EXIT
for _ in $(seq 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done
# The web origin and the API base on host names of their own, as the land registry's are.
origin="http://localhost:$port"
api="http://127.0.0.1:$port/megsiswebapi.v3.1/api/"

bench="build/$preset/bench/browserstart"
results=$(mktemp)
for _ in $(seq "$rounds"); do
  xvfb-run -a -s "-screen 0 1280x800x24" "$bench" program "$origin" "$api" 2>/dev/null | tee -a "$results"
  xvfb-run -a -s "-screen 0 1280x800x24" "$bench" bare "$origin/" 2>/dev/null | tee -a "$results"
done
python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    mode, *pairs = line.split()
    rows.setdefault(mode, []).append({k: int(v) for k, v in (p.split('=') for p in pairs)})
med = {m: {k: statistics.median(r[k] for r in rs) for k in rs[0]} for m, rs in rows.items()}
for m in ('program', 'bare'):
    v = med[m]
    print(f"{m:8} median start {v['start_ms']:.0f} ms  PSS {v['pss_kib']/1024:.0f} MiB  "
          f"RSS {v['rss_kib']/1024:.0f} MiB  processes {v['processes']:.0f}")
p, b = med['program'], med['bare']
print(f"program / bare: time {p['start_ms']/b['start_ms']:.2f}×  PSS {p['pss_kib']/b['pss_kib']:.2f}×")
PY
rm -f "$results"
