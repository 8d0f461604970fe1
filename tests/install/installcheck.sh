#!/usr/bin/env bash
# installcheck.sh staging|metadata BUILD_DIR SOURCE_DIR
#   staging   installs into a temporary prefix and, with the source and build trees hidden,
#             starts the installed programs: the window comes up (Xvfb), zemvista-cli repairs
#             a file, zemvista-server answers.
#   metadata  the installed desktop entry, metainfo, icons, systemd unit and manual pages pass
#             desktop-file-validate, appstreamcli, systemd-analyze and man.
set -euo pipefail
check=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$check" = run-staged ]; then
  work=$4
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
stage=$work/prefix

install_component() {
  cmake --install "$build" --prefix "$stage" ${1:+--component "$1"} >"$work/install.log" ||
    { cat "$work/install.log"; fail "cmake --install"; }
}

staging() {
  install_component

  # Nothing installed refers back to the trees: no run path in a program, no path in a file
  # (programs carry their sources' paths only as debugging information).
  while IFS= read -r -d '' file; do
    if head -c4 "$file" | grep -q $'\x7fELF'; then
      ! readelf -d "$file" | grep -Eq 'RPATH|RUNPATH' || fail "$file has a run path"
    elif grep -Fq -e "$source" -e "$build" "$file"; then
      fail "$file names the source or build tree"
    fi
  done < <(find "$stage" -type f -print0)

  cp "$source/tests/dxf/data/geographic.dxf" "$work/parsel.dxf"
  # Run with both trees out of sight: a mount namespace with empty folders over them (as root,
  # or where unprivileged user namespaces are allowed); otherwise in plain sight.
  local hide=(bash)
  if [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
    hide=(unshare --mount --propagation private bash)
  elif unshare --map-root-user --mount true 2>/dev/null; then
    hide=(unshare --map-root-user --mount --propagation private bash)
  else
    echo "note: no mount namespace here; the trees stay visible" >&2
  fi
  "${hide[@]}" "$0" run-staged "$build" "$source" "$work"
}

# Inside the namespace: hide the trees, then start what was installed.
run_staged() {
  if mount -t tmpfs -o size=1m zemvista-hidden "$source" 2>/dev/null; then
    case "$build/" in "$source"/*) ;; *) mount -t tmpfs -o size=1m zemvista-hidden "$build" ;; esac
    [ ! -e "$source/CMakeLists.txt" ] && [ ! -e "$build/CMakeCache.txt" ] || fail "trees still visible"
    echo "source and build trees hidden"
  fi
  cd "$work"
  export HOME=$work/home XDG_RUNTIME_DIR=$work/runtime
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  # No session bus: the program goes without its secure store (and starts no bus of its own).
  export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus
  unset DISPLAY WAYLAND_DISPLAY

  # The command-line client repairs a file.
  "$stage/bin/zemvista-cli" --version | grep -q '^zemvista-cli ' || fail "zemvista-cli --version"
  "$stage/bin/zemvista-cli" repair parsel.dxf >repair.json || fail "zemvista-cli repair"
  [ -s parsel.repaired.dxf ] || fail "no repaired file"
  ! grep -qi '^nan$' parsel.repaired.dxf || fail "the repaired file still has NaN"

  # The server starts on a data folder of its own and answers.
  "$stage/bin/zemvista-server" serve --listen 127.0.0.1:0 --data "$work/server-data" \
    >server.out 2>server.err &
  local server=$!
  local origin=""
  for _ in $(seq 100); do
    origin=$(sed -n 's/^zemvista-server: listening on //p' server.out)
    [ -n "$origin" ] && break
    kill -0 $server 2>/dev/null || { cat server.err; fail "zemvista-server serve exited"; }
    sleep 0.1
  done
  [ -n "$origin" ] || fail "zemvista-server did not start"
  local port=${origin##*:}
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  printf 'GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
  head -n1 <&3 | grep -q ' 200 ' || fail "GET /healthz is not 200"
  exec 3<&-
  kill $server && wait $server || true

  # The program's window comes up, with the class its desktop entry names.
  local class
  class=$(sed -n 's/^StartupWMClass=//p' "$stage"/share/applications/*.desktop)
  [ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
  xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1/bin/zemvista" >program.log 2>&1 &
    program=$!
    for _ in $(seq 300); do
      kill -0 $program 2>/dev/null || { echo "the program exited:"; cat program.log; exit 1; }
      for id in $(xwininfo -root -children 2>/dev/null | awk "/\"Zemvista\"/ {print \$1}"); do
        if xprop -id "$id" WM_CLASS | grep -q "\"$2\""; then
          echo "window $id: $(xprop -id "$id" WM_CLASS)"
          kill $program; wait $program 2>/dev/null; exit 0
        fi
      done
      sleep 0.1
    done
    echo "no window of class $2"; cat program.log; kill $program; exit 1' _ "$stage" "$class" ||
    fail "zemvista did not show its window"
}

# Every command the program's help lists (and every action of a command that has actions) is
# in its manual page, with each of its options.
manual_covers() {
  local program=$1 page=$2
  shift 2
  local help
  help=$("$stage/bin/$program" "$@" --help)
  for option in $(grep -oE '^  (-[a-z], )?--[a-z-]+' <<<"$help" | grep -oE -- '--[a-z-]+$'); do
    grep -q -- "$option" <<<"$page" || fail "man $program lacks the option $option of '$*'"
  done
  for command in $(awk '/^(Commands|Actions):/ {on=1; next} /^[^ ]/ {on=0} on && /^  [a-z]/ {print $1}' <<<"$help"); do
    grep -q "$program $* $command" <<<"$page" || grep -q "$program $command" <<<"$page" ||
      fail "man $program lacks the command '$* $command'"
    manual_covers "$program" "$page" "$@" "$command"
  done
}

metadata() {
  install_component
  local apps=$stage/share/applications
  local desktop
  desktop=$(ls "$apps"/*.desktop)
  desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
  appstreamcli validate --no-net "$stage"/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"

  # The entry starts an installed program and names an installed icon in every size.
  local id exec icon
  id=$(basename "$desktop" .desktop)
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  icon=$(sed -n 's/^Icon=//p' "$desktop")
  [ -x "$stage/bin/$exec" ] || fail "Exec=$exec is not installed"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$stage"/share/metainfo/"$id".metainfo.xml ||
    fail "the metainfo does not launch $id.desktop"
  for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "$stage"/share/metainfo/"$id".metainfo.xml); do
    [ -x "$stage/bin/$binary" ] || fail "the metainfo provides $binary, which is not installed"
  done
  [ -s "$stage/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon"
  for png in "$stage"/share/icons/hicolor/*x*/apps/"$icon".png; do
    local size=${png#"$stage"/share/icons/hicolor/}
    size=${size%%/*}
    identify -format '%wx%h %[channels]\n' "$png" | grep -q "^$size srgba" ||
      fail "$png is not $size with transparency"
  done

  # The unit passes systemd's checks, rated OK or better.
  local unit
  unit=$(find "$stage" -name zemvista-server.service)
  MANPATH=$stage/share/man: systemd-analyze verify "$unit" || fail "systemd-analyze verify"
  local exposure
  exposure=$(systemd-analyze security --offline=true "$unit" 2>/dev/null |
    sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
  echo "systemd-analyze security: exposure $exposure"
  awk -v e="$exposure" 'BEGIN { exit !(e != "" && e < 5.0) }' || fail "exposure $exposure is above OK"
  grep -q "^ExecStart=$stage/bin/zemvista-server " "$unit" || fail "ExecStart does not name the installed server"

  # The manual pages render without warnings and show every command and option.
  local man
  for man in "$stage"/share/man/man1/*.1.gz; do
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man $man: $warnings"
  done
  for program in zemvista-cli zemvista-server; do
    local page
    page=$(MANWIDTH=200 man -l "$stage/share/man/man1/$program.1.gz" 2>/dev/null)
    manual_covers "$program" "$page"
  done
}

case "$check" in
  staging) staging ;;
  metadata) metadata ;;
  run-staged) run_staged ;;
  *) fail "unknown check $check" ;;
esac
echo "install $check: passed"
