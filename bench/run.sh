#!/usr/bin/env bash
# Times the DXF repair beside cp on a generated land-registry-like file.
#   bench/run.sh [MB] [ROUNDS] [--lf]    defaults: 100 MB, 5 rounds, CR LF line ends
# Builds the optimised bench preset, writes the file to a temporary folder (TMPDIR or /tmp)
# and prints the median wall time, MB/s and peak memory of cp and of the repair, each run
# as a child process, alternating, after one warm-up round.
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-100}
rounds=${2:-5}
lineEnds=${3:-}
cmake --preset bench > /dev/null
cmake --build --preset bench --target dxfbench > /dev/null
dir=$(mktemp -d "${TMPDIR:-/tmp}/dxfbench.XXXXXX")
trap 'rm -rf "$dir"' EXIT
build/bench/bench/dxfbench generate "$dir/land.dxf" "$megabytes" $lineEnds
build/bench/bench/dxfbench run "$dir/land.dxf" "$rounds"
