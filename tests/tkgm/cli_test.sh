#!/usr/bin/env bash
# zemvista-cli list/parcel against the stand-in program on a free loopback port.
#   cli_test.sh STANDIN CLI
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

"$standin" --port 0 --log "$work/requests.jsonl" >"$work/standin.out" 2>&1 &
standin_pid=$!
for _ in $(seq 100); do
  grep -q 'web origin' "$work/standin.out" 2>/dev/null && break
  sleep 0.1
done
origin=$(sed -n 's/^tkgm-standin: web origin \([^,]*\),.*/\1/p' "$work/standin.out")
[ -n "$origin" ] || { echo "stand-in did not start:"; cat "$work/standin.out"; exit 1; }
endpoints=(--web-origin "$origin" --api-base "$origin/megsiswebapi.v3.1/api/")

failures=0
# expect NAME STATUS STDOUT STDERR -- ARGS…
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 5
  local got_status=0
  "$cli" "$@" "${endpoints[@]}" >"$work/out" 2>"$work/err" || got_status=$?
  if [ "$got_status" != "$status" ] || [ "$(cat "$work/out")" != "$out" ] ||
     [ "$(cat "$work/err")" != "$err" ]; then
    echo "FAIL: $name"
    echo "  status $got_status (expected $status)"
    echo "  stdout: $(cat "$work/out")"
    echo "  expected: $out"
    echo "  stderr: $(cat "$work/err")"
    echo "  expected: $err"
    failures=$((failures + 1))
  else
    echo "PASS: $name"
  fi
}

expect "districts sorted, Çankaya after Z" 0 \
  '[{"id":"1130","name":"Altındağ","points":[[32.88,39.94],[32.98,39.94],[32.98,40.04],[32.88,40.04],[32.88,39.94]]},{"id":"1302","name":"Keçiören","points":[[32.86,39.98],[32.96,39.98],[32.96,40.08],[32.86,40.08],[32.86,39.98]]},{"id":"1383","name":"Yenimahalle","points":[[32.75,39.96],[32.85,39.96],[32.85,40.06],[32.75,40.06],[32.75,39.96]]},{"id":"1231","name":"Çankaya","points":[[32.8,39.85],[32.9,39.85],[32.9,39.95],[32.8,39.95],[32.8,39.85]]}]' \
  '' -- list districts 6
expect "door numbers of a street, GUID id" 0 \
  '[{"id":"{C2DDCB7D-A816-5964-9AA9-32C16F2A77FC}","name":"5","points":[[29.0262,40.9861]]}]' \
  '' -- list doors '{1BD6E267-D738-53FD-9C71-B5CC2F7D6EC0}'
expect "empty list" 0 '[]' '' -- list streets '{yok}'
expect "parcel with all fifteen keys" 0 \
  '{"adaNo":"7","alan":"812.5","durum":"Aktif","ilAd":"İstanbul","ilId":34,"ilceAd":"Kadıköy","ilceId":1421,"mahalleAd":"Caferağa","mahalleId":812,"mevkii":"  ","nitelik":"Arsa","ozet":"","pafta":null,"parselNo":"202","zeminKmdurum":"Ana Taşınmaz"}' \
  '' -- parcel 812 7 202
expect "daily limit on stderr" 1 '' \
  'TkgmApiException: Parsel sorgusu başarısız (403): Günlük TKGM sorgu limitiniz dolmuş görünüyor. Sunucu farklı IP / bir süre sonra tekrar deneyin.' \
  -- parcel 999999 1 2
expect "unknown parcel" 1 '' \
  'TkgmApiException: Parsel sorgusu başarısız (404): {"Message":"Parsel Bulunamadı: 123992/1/2"}' \
  -- parcel 123992 1 2
expect "neighbourhood id not an integer" 1 '' 'zemvista-cli: MAHALLE_ID must be an integer: x12' \
  -- parcel x12 1 2
expect "missing id" 1 '' 'zemvista-cli: usage: list districts ID' -- list districts

if ! grep -q '"path":"/megsiswebapi.v3.1/api/maksIdariYapi/numaratajListe/%7B1BD6E267-D738-53FD-9C71-B5CC2F7D6EC0%7D"' \
     "$work/requests.jsonl"; then
  echo "FAIL: the stand-in's log lacks the percent-encoded door-number request"
  cat "$work/requests.jsonl"
  failures=$((failures + 1))
fi

# Answers that never finish (the stand-in's hostile routes): status 1, nothing on stdout, and
# one line on stderr that matches the glob. The arguments name the addresses themselves.
# expect_failure NAME GLOB -- ARGS…
expect_failure() {
  local name=$1 pattern=$2
  shift 3
  local got_status=0
  "$cli" "$@" >"$work/out" 2>"$work/err" || got_status=$?
  # shellcheck disable=SC2053
  if [ "$got_status" != 1 ] || [ -s "$work/out" ] || [ "$(wc -l <"$work/err")" != 1 ] ||
     [[ "$(cat "$work/err")" != $pattern ]]; then
    echo "FAIL: $name (status $got_status)"
    echo "  stderr: $(cat "$work/err")"
    echo "  expected: $pattern"
    failures=$((failures + 1))
  else
    echo "PASS: $name"
  fi
}
expect_failure "silent server: the time-out" \
  'Zaman aşımı: sunucudan 1 saniyedir yanıt gelmiyor. Lütfen tekrar deneyin.' \
  -- list provinces --timeout 1 --web-origin "$origin/hostile/silent"
expect_failure "parcel record cut short before its length" \
  'Sunucunun yanıtı yarıda kesildi: * bayt bildirildi, * bayt geldi.' \
  -- parcel 812 9000 3 "${endpoints[@]}"
expect_failure "chunked list cut short" 'Sunucunun yanıtı yarıda kesildi: * bayt geldi.' \
  -- list provinces --web-origin "$origin/hostile/truncated-chunked"
expect_failure "huge list" 'Sunucunun yanıtı çok büyük: en çok 32 MB kabul edilir.' \
  -- list provinces --web-origin "$origin/hostile/huge-unannounced"
expect_failure "header bomb" \
  'Sunucu yanıtının başlıkları çok büyük: en çok 256 KB kabul edilir.' \
  -- parcel 812 9000 7 "${endpoints[@]}"
expect_failure "time-out not a number" \
  'zemvista-cli: --timeout must be a number of seconds above 0: soon' \
  -- list provinces --timeout soon

# A closed port: the HTTP client's own error, one line, status 1.
got_status=0
"$cli" list provinces --web-origin http://127.0.0.1:1 >"$work/out" 2>"$work/err" || got_status=$?
if [ "$got_status" != 1 ] || [ "$(wc -l <"$work/err")" != 1 ] || [ -s "$work/out" ]; then
  echo "FAIL: transport failure (status $got_status): $(cat "$work/err")"
  failures=$((failures + 1))
fi

[ "$failures" = 0 ]
