#!/usr/bin/env bash
# zemvista-cli's national-grid options against the stand-in program on a free loopback port:
# parcel --coords, download dxf-tm and report.
#   cli_geometry_test.sh STANDIN CLI
set -euo pipefail
standin=$1
cli=$2
work=$(mktemp -d)
standin_pid=
cleanup() {
  [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$standin" --port 0 >"$work/standin.out" 2>&1 &
standin_pid=$!
for _ in $(seq 100); do
  grep -q 'web origin' "$work/standin.out" 2>/dev/null && break
  sleep 0.1
done
origin=$(sed -n 's/^tkgm-standin: web origin \([^,]*\),.*/\1/p' "$work/standin.out")
[ -n "$origin" ] || { echo "stand-in did not start:"; cat "$work/standin.out"; exit 1; }
endpoints=(--web-origin "$origin" --api-base "$origin/megsiswebapi.v3.1/api/")
saved="$work/saved"
# The report draws with Qt's GUI classes, off screen.
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$saved"

failures=0
check() { # NAME CONDITION…
  local name=$1
  shift
  if "$@"; then echo "PASS: $name"; else
    echo "FAIL: $name"
    echo "  status $status; stdout: $(head -c 600 "$work/out")"
    echo "  stderr: $(cat "$work/err")"
    failures=$((failures + 1))
  fi
}
run() { # ARGS… ; sets status, stdout in $work/out, stderr in $work/err
  status=0
  (cd "$work" && "$cli" "$@" "${endpoints[@]}") >"$work/out" 2>"$work/err" || status=$?
}
line() { sed -n "$1p" "$work/out"; }
lines() { wc -l <"$work/out" | tr -d ' '; }

# The enclosed parcel near İzmir: eight corners round a four-cornered hole, in TM27.
run parcel 131001 215 4 --coords tm
check "coords tm: the centroid's zone, TM27, a row per corner, holes last" \
  test "$status" = 0 -a "$(line 1)" = "$(printf 'No\tY TM27 (m)\tX TM27 (m)')" \
  -a "$(line 2)" = "$(printf '1\t518599.61\t4258773.07')" \
  -a "$(line 13)" = "$(printf '12\t518646.77\t4258807.19')" -a "$(lines)" = 13 -a ! -s "$work/err"

run parcel 131001 215 4 --coords tm:30
check "coords tm:30: the neighbouring zone" \
  test "$status" = 0 -a "$(line 1)" = "$(printf 'No\tY TM30 (m)\tX TM30 (m)')" \
  -a "$(line 2)" = "$(printf '1\t256741.01\t4262432.96')" -a "$(lines)" = 13

run parcel 131001 215 4 --coords geo
check "coords geo: latitude and longitude in degrees" \
  test "$status" = 0 -a "$(line 1)" = "$(printf 'No\tEnlem (°)\tBoylam (°)')" \
  -a "$(line 2)" = "$(printf '1\t38.46174005\t27.21310537')" -a "$(lines)" = 13

run parcel 131001 215 4 --coords tm:36
check "coords tm:36: a zone not next to the parcel's is refused with the allowed ones" \
  test "$status" = 1 -a ! -s "$work/out" \
  -a "$(cat "$work/err")" = "zemvista-cli: the parcel lies in TM27; the zone may be one of TM27, TM30"

run parcel 131001 215 4 --coords utm
check "coords utm: refused before any query" \
  test "$status" = 1 -a "$(cat "$work/err")" = \
  "zemvista-cli: --coords must be tm, tm:ZONE (27, 30, … 45) or geo: utm"

run parcel 813 45 1 --coords tm
check "coords without an outline: Geometri yok" \
  test "$status" = 1 -a ! -s "$work/out" -a "$(cat "$work/err")" = "Geometri yok"

run parcel 813 45 1
check "the record alone still prints without an outline" \
  test "$status" = 0 -a -n "$(grep -F '"adaNo":"45"' "$work/out")"

run download 131001 215 4 dxf-tm -o "$saved"
check "dxf-tm: the centroid's zone in the file name" \
  test "$status" = 0 -a "$(cat "$work/out")" = "$saved/tkgm-parsel-131001-215-4-tm27.dxf"
check "dxf-tm: a DXF with the parcel's layers" \
  grep -q $'^PARSEL_BOSLUK\r$' "$saved/tkgm-parsel-131001-215-4-tm27.dxf"

run download 131001 215 4 --format dxf-tm:30 -o "$saved"
check "--format dxf-tm:30: the chosen zone in the file name" \
  test "$status" = 0 -a "$(cat "$work/out")" = "$saved/tkgm-parsel-131001-215-4-tm30.dxf"

run download 131001 215 4 dxf-tm -o "$saved"
check "dxf-tm again: the next free name" \
  test "$status" = 0 -a "$(cat "$work/out")" = "$saved/tkgm-parsel-131001-215-4-tm27 (1).dxf"

run download 813 45 1 dxf-tm -o "$saved"
check "dxf-tm without an outline: Geometri yok, nothing written" \
  test "$status" = 1 -a "$(cat "$work/err")" = "Geometri yok" \
  -a -z "$(ls "$saved" | grep 813 || true)"

run report 131001 215 4 -o rapor.pdf
check "report: the path written, a PDF" \
  test "$status" = 0 -a "$(cat "$work/out")" = "$work/rapor.pdf" \
  -a "$(head -c 5 "$work/rapor.pdf")" = "%PDF-"

run report 131001 215 4 -o rapor30.pdf --zone 30
check "report --zone 30: the zone's name in the report" \
  bash -c "test $status = 0 && pdftotext '$work/rapor30.pdf' - | grep -q 'TM30'"

run report 131001 215 4
check "report without -o: usage" \
  test "$status" = 1 -a -n "$(grep -F 'usage: report -o FILE.pdf' "$work/err")"

run report 813 45 1 -o yok.pdf
check "report without an outline: Geometri yok, no file" \
  test "$status" = 1 -a "$(cat "$work/err")" = "Geometri yok" -a ! -e "$work/yok.pdf"

[ "$failures" = 0 ]
