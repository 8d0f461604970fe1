#!/usr/bin/env bash
# A newcomer's first run, timed: a fresh clone of this repository's HEAD, then scripts/run.sh in
# it with no compiler cache until the program's window is up under Xvfb, then the whole dev
# preset (every test included) built from scratch in the same clone, also without a cache.
# The packages must be installed already (run.sh only checks them). Everything runs pinned to
# CORES processors (default 2). The load average is printed beside each figure: other work on
# the machine inflates the times, so compare runs only at a similar load.
#   bench/first-run.sh [--cores N] [--port PORT] [--no-test-build | --no-window]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
cores=2
port=47090  # the backend's loopback port in the clone's build, away from a running one
test_build=1
window=1
while [ $# -gt 0 ]; do
  case $1 in
    --cores) cores=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --no-test-build) test_build=0; shift ;;
    --no-window) window=0; shift ;;
    *) echo "usage: bench/first-run.sh [--cores N] [--port PORT] [--no-test-build | --no-window]" >&2; exit 2 ;;
  esac
done

# A cold compiler cache: no launcher at all, as on a fresh machine.
unset CMAKE_CXX_COMPILER_LAUNCHER
export CCACHE_DISABLE=1
pin=(taskset -c "0-$((cores - 1))")

work=$(mktemp -d)
xvfb='' run=''
cleanup() {
  if [ -n "$run" ]; then kill -- "-$run" 2>/dev/null || true; wait "$run" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }
now() { echo "$EPOCHREALTIME"; }
since() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(cat "$work/display")"

echo "first-run: $(nproc) processors, pinned to $cores; load average before: $(load)"
t0=$(now)
git clone -q --no-local "$repo" "$work/zemvista"
t_clone=$(now)
cd "$work/zemvista"
if [ "$window" = 1 ]; then
  # The backend's port is a build setting; run.sh reads it back from the build.
  "${pin[@]}" cmake --preset default -DbackendOrigin="http://127.0.0.1:$port" > "$work/configure.log"
  t_configure=$(now)

  # run.sh in a process group of its own, its keyring and server data in the scratch folder,
  # each output line stamped with the time it appeared.
  setsid bash -c 'exec "$@" 2>&1 | while IFS= read -r line; do
                    printf "%s %s\n" "$EPOCHREALTIME" "$line"; done' \
      run env DISPLAY="$display" XDG_DATA_HOME="$work/data" "${pin[@]}" scripts/run.sh > "$work/run.log" &
  run=$!
  t_window=''
  for _ in $(seq 36000); do
    if xwininfo -display "$display" -name Zemvista 2>/dev/null | grep -q IsViewable; then
      t_window=$(now)
      break
    fi
    kill -0 "$run" 2>/dev/null || break
    sleep 0.1
  done
  load_window=$(load)
  [ -n "$t_window" ] || { echo "first-run: no window; run.sh said:" >&2; tail -20 "$work/run.log" >&2; exit 1; }
  # The last line of the build is ninja's final step ("[N/N] …").
  t_built=$(awk '$2 ~ /^\[[0-9]+\/[0-9]+\]$/ { split($2, s, /[\[\/\]]/); if (s[2] == s[3]) t = $1 }
                 END { print t }' "$work/run.log")
  steps=$(grep -o '^[0-9.]* \[[0-9]*/[0-9]*\]' "$work/run.log" | tail -1 | sed 's/.*\/\([0-9]*\)\]/\1/')
  kill -- "-$run" 2>/dev/null || true
  wait "$run" 2>/dev/null || true
  run=''

  echo "clone            $(since "$t0" "$t_clone") s"
  echo "configure        $(since "$t_clone" "$t_configure") s"
  echo "build ($steps steps) $(since "$t_configure" "$t_built") s"
  echo "start to window  $(since "$t_built" "$t_window") s"
  echo "clone to window  $(since "$t0" "$t_window") s   load average at the window: $load_window"
fi

[ "$test_build" = 1 ] || exit 0
"${pin[@]}" cmake --preset dev > /dev/null
load_before=$(load)
/usr/bin/time -f '%e %U %S' -o "$work/time" \
    "${pin[@]}" cmake --build --preset dev > "$work/build.log"
read -r wall user sys < "$work/time"
echo "full dev build   $(since 0 "$wall") s wall, $(since "-$user" "$sys") s CPU, $(grep -c '^\[' "$work/build.log") steps" \
     "  load average before: $load_before, after: $(load)"
