#!/usr/bin/env bash
# Renders the program's screens, light and dark, at 1280 and 420 pixels wide,
# to PNG files under shots/ (or the folder given with --out). Extra arguments
# name the scenes to render. The scene parcel-report renders the pages of the
# parcel report, a PDF file rather than a screen, with pdftoppm.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
out=shots
screens=()
report=false
named=false
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out="$2"; shift ;;
    --out=*) out="${1#--out=}" ;;
    parcel-report) report=true; named=true ;;
    *) screens+=("$1"); named=true ;;
  esac
  shift
done
if [ "$named" = false ]; then report=true; fi
cmake --preset dev
cmake --build --preset dev --target zemvista-screenshots zemvista-cli tkgm-standin
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
mkdir -p "$out"
# Xvfb with Mesa draws Material's elevated controls; the offscreen platform does not.
if [ "$named" = false ] || [ ${#screens[@]} -gt 0 ]; then
  xvfb-run -a -s "-screen 0 1600x1000x24" build/dev/tools/screenshots/zemvista-screenshots \
    --out "$out" "${screens[@]}"
fi
if [ "$report" = true ]; then
  # The stand-in on a free port of its own; the report of a parcel with a hole (one page and a
  # bit) and of one in two parts.
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  build/dev/tools/tkgm-standin/tkgm-standin --port "$port" >/dev/null &
  standin=$!
  trap 'kill "$standin" 2>/dev/null || true' EXIT
  sleep 1
  for parcel in "131001 215 4" "161001 1102 3"; do
    set -- $parcel
    pdf="$out/parcel-report-$1-$2-$3.pdf"
    build/dev/src/cli/zemvista-cli report --web-origin "http://127.0.0.1:$port" \
      --api-base "http://127.0.0.1:$port/megsiswebapi.v3.1/api/" "$1" "$2" "$3" -o "$pdf" >/dev/null
    pdftoppm -r 100 -png "$pdf" "${pdf%.pdf}"
    ls "${pdf%.pdf}"-*.png
  done
fi
