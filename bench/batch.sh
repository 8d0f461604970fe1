#!/usr/bin/env bash
# zemvista-cli batch against the land-registry stand-in with pacing off: rows per second and
# the command's peak resident memory for batches of several sizes, each in a fresh folder with
# a fresh answer cache (every record and file fetched), then once more over the same cache
# (everything from it, nothing asked). The goal: memory flat in the number of rows.
#   bench/batch.sh [ROWS…]        # default 250 1000 4000
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(250 1000 4000)
preset=dev
cmake --preset "$preset" > /dev/null
cmake --build --preset "$preset" --target zemvista-cli tkgm-standin > /dev/null

work=$(mktemp -d)
standin_pid=
cleanup() {
  [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
"build/$preset/tools/tkgm-standin/tkgm-standin" --port 0 > "$work/standin.out" 2>&1 &
standin_pid=$!
for _ in $(seq 100); do
  grep -q 'web origin' "$work/standin.out" 2>/dev/null && break
  sleep 0.1
done
origin=$(sed -n 's/^tkgm-standin: web origin \([^,]*\),.*/\1/p' "$work/standin.out")
[ -n "$origin" ] || { echo "stand-in did not start"; cat "$work/standin.out"; exit 1; }

python3 - "build/$preset/src/cli/zemvista-cli" "$origin" "$work" "${sizes[@]}" <<'PY'
import os, resource, subprocess, sys, time
cli, origin, work, *sizes = sys.argv[1:]
print("| Rows | Cache | Time | Rows/s | Peak memory |")
print("|---|---|---|---|---|")
for rows in map(int, sizes):
    csv = os.path.join(work, "rows%d.csv" % rows)
    with open(csv, "w") as f:
        f.write("il;ilçe;mahalle;ada;parsel\n")
        for i in range(rows):
            f.write("İzmir;Bornova;Kazımdirik;%d;%d\n" % (1000 + i // 50, i % 50 + 1))
    cache = os.path.join(work, "cache%d.sqlite" % rows)
    for label in ("empty", "warm"):
        out = os.path.join(work, "out%d-%s" % (rows, label))
        argv = ["nice", "-n", "19", cli, "batch", csv, "--out", out, "--pace", "0",
                "--cache", cache, "--web-origin", origin,
                "--api-base", origin + "/megsiswebapi.v3.1/api/"]
        start = time.monotonic()
        child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(child.pid, 0)
        elapsed = time.monotonic() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("batch of %d rows failed: %s" % (rows, child.stderr.read().decode()))
        print("| %d | %s | %.1f s | %.0f | %.1f MiB |"
              % (rows, label, elapsed, rows / elapsed, usage.ru_maxrss / 1024))
PY
