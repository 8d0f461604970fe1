#!/usr/bin/env bash
# zemvista-cli download against the stand-in program on a free loopback port.
#   cli_download_test.sh STANDIN CLI FIXTURES
set -euo pipefail
standin=$1
cli=$2
fixtures=$3
work=$(mktemp -d)
standin_pid=
cleanup() {
  [ -n "$standin_pid" ] && kill "$standin_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

"$standin" --port 0 --log "$work/requests.jsonl" >"$work/standin.out" 2>&1 &
standin_pid=$!
for _ in $(seq 100); do
  grep -q 'web origin' "$work/standin.out" 2>/dev/null && break
  sleep 0.1
done
origin=$(sed -n 's/^tkgm-standin: web origin \([^,]*\),.*/\1/p' "$work/standin.out")
[ -n "$origin" ] || { echo "stand-in did not start:"; cat "$work/standin.out"; exit 1; }
api="$origin/megsiswebapi.v3.1/api/"
out="$work/saved"
mkdir "$out"

failures=0
check() { # NAME CONDITION…
  local name=$1
  shift
  if "$@"; then echo "PASS: $name"; else echo "FAIL: $name"; failures=$((failures + 1)); fi
}
run() { # ARGS… ; sets status, stdout in $work/out, stderr in $work/err
  status=0
  "$cli" download "$@" --web-origin "$origin" --api-base "$api" >"$work/out" 2>"$work/err" ||
    status=$?
}
lines() { wc -l <"$1" | tr -d ' '; }

run 812 7 202 dxf -o "$out"
check "dxf: saved path and one JSON line" \
  test "$status" = 0 -a "$(sed -n 1p "$work/out")" = "$out/tkgm-parsel-812-7-202.dxf" \
  -a "$(lines "$work/out")" = 2 -a ! -s "$work/err"
check "dxf: repair figures" grep -q '"coordsTransformed":[1-9][0-9]*,.*"nanFixed":[0-9]' "$work/out"
check "dxf: file was repaired" \
  bash -c "! cmp -s '$out/tkgm-parsel-812-7-202.dxf' '$fixtures/parsel.dxf' && ! grep -qix nan '$out/tkgm-parsel-812-7-202.dxf'"
request=$(grep '"path":"/megsiswebapi.v3.1/api/parsel/download/812/7/202/dxf"' "$work/requests.jsonl")
check "dxf: one plain GET with the web origin and a slash as referer, no cookie" \
  test "$(echo "$request" | wc -l)" = 1 -a -n "$(echo "$request" | grep '"method":"GET"' |
    grep -F "[\"Referer\",\"$origin/\"]" | grep -v '"Cookie"')"

run 812 7 202 dxf -o "$out"
check "dxf again: the free name printed, and named so in the JSON line" \
  test "$status" = 0 -a "$(sed -n 1p "$work/out")" = "$out/tkgm-parsel-812-7-202 (1).dxf" \
  -a -n "$(sed -n 2p "$work/out" | grep -F '"fileName":"tkgm-parsel-812-7-202 (1).dxf"' |
    grep -F "\"savedPath\":\"$out/tkgm-parsel-812-7-202 (1).dxf\"")"

run 812 7 202 pdf -o "$out"
check "pdf: saved unchanged, no JSON line" \
  test "$status" = 0 -a "$(cat "$work/out")" = "$out/tkgm-parsel-812-7-202.pdf"
check "pdf: bytes as served" cmp -s "$out/tkgm-parsel-812-7-202.pdf" "$fixtures/parsel.pdf"

run 812 7 202 pdf -o "$out"
check "existing file: next free name" \
  test "$status" = 0 -a "$(cat "$work/out")" = "$out/tkgm-parsel-812-7-202 (1).pdf"

run 812 7 202 shape -o "$out"
check "shape: the format word is the extension" \
  test "$status" = 0 -a "$(cat "$work/out")" = "$out/tkgm-parsel-812-7-202.shape"

(cd "$out" && "$cli" download 812 7 202 kml --web-origin "$origin" --api-base "$api" \
   >"$work/out" 2>"$work/err")
check "default folder is the current one" test -f "$out/tkgm-parsel-812-7-202.kml"

before=$(ls "$out" | wc -l)
run 1 2 3 dxf -o "$out"
check "unknown parcel: the HTTP error's text, status 1, nothing written" \
  test "$status" = 1 -a ! -s "$work/out" \
  -a "$(cat "$work/err")" = "HttpException: Sunucu hata kodu döndürdü: 404 — ${api}parsel/download/1/2/3/dxf" \
  -a "$(ls "$out" | wc -l)" = "$before"

# The stand-in's parcel 812/9001/N downloads misbehave as hostile kind N.
before=$(ls "$out" | wc -l)
run 812 9001 1 dxf -o "$out" --timeout 1
check "silent server: the time-out, nothing written" \
  test "$status" = 1 -a ! -s "$work/out" -a "$(ls "$out" | wc -l)" = "$before" \
  -a "$(cat "$work/err")" = "Zaman aşımı: sunucudan 1 saniyedir yanıt gelmiyor. Lütfen tekrar deneyin."
run 812 9001 5 pdf -o "$out"
check "a gigabyte announced: refused at once" \
  test "$status" = 1 -a "$(ls "$out" | wc -l)" = "$before" \
  -a "$(cat "$work/err")" = "Sunucunun yanıtı çok büyük: en çok 512 MB kabul edilir."
run 812 9001 9 dxf -o "$out"
check "an HTML page is no DXF file: nothing written" \
  test "$status" = 1 -a "$(ls "$out" | wc -l)" = "$before" \
  -a "$(cat "$work/err")" = "FormatException: İndirilen dosya DXF değil, bir web sayfası; kaydedilmedi."
run 812 9001 11 dxf -o "$out"
check "binary DXF: saved as it came, with a note" \
  test "$status" = 0 -a "$(cat "$work/out")" = "$out/tkgm-parsel-812-9001-11.dxf" \
  -a "$(cat "$work/err")" = "zemvista-cli: Bu dosya ikili (binary) DXF biçiminde; düzeltme uygulanmadı, dosya indirildiği gibi kaydedildi."
check "binary DXF: bytes unchanged" cmp -s "$out/tkgm-parsel-812-9001-11.dxf" "$fixtures/binary.dxf"
run 812 9001 8 dxf -o "$out"
check "redirect to another host: followed, repaired" \
  test "$status" = 0 -a "$(sed -n 1p "$work/out")" = "$out/tkgm-parsel-812-9001-8.dxf"
hop=$(grep '"path":"/megsiswebapi.v3.1/api/parsel/download/812/7/202/dxf"' "$work/requests.jsonl" | tail -1)
check "redirect to another host: no Referer there" \
  test -n "$(echo "$hop" | grep '"Host","localhost:' | grep -v '"Referer"')"

run 812 7 202 zip -o "$out"
check "unknown format" test "$status" = 1 -a \
  "$(cat "$work/err")" = "zemvista-cli: FORMAT must be one of dxf, pdf, kml, geojson, shape: zip"
run x12 7 202 dxf -o "$out"
check "id not an integer" test "$status" = 1 -a \
  "$(cat "$work/err")" = "zemvista-cli: MAHALLE_ID must be an integer: x12"
run 812 7 202 dxf -o "$work/missing"
check "missing folder" test "$status" = 1 -a \
  "$(cat "$work/err")" = "zemvista-cli: not a folder: $work/missing"
run 812 7 202
check "missing format" test "$status" = 1 -a -s "$work/err"

status=0
"$cli" download 812 7 202 pdf -o "$out" --api-base http://127.0.0.1:1/api/ >"$work/out" \
  2>"$work/err" || status=$?
check "closed port: one line, status 1" test "$status" = 1 -a "$(lines "$work/err")" = 1

status=0
"$cli" download --help >"$work/out" 2>"$work/err" || status=$?
check "help" grep -q "^Usage: zemvista-cli download" "$work/out"

[ "$failures" = 0 ]
