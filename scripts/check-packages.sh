#!/usr/bin/env bash
# Checks the packages scripts/package.sh put into dist/: lintian reports no errors; with
# --install (CI, a disposable machine) they are installed with dpkg -i, their dependencies
# through apt, and the installed programs run: zemvista-cli --version and a repair,
# zemvista-server --help, the unit passes systemd-analyze, and the server started as the unit
# starts it answers its health check.
set -euo pipefail
cd "$(dirname "$0")/.."
client=$(ls dist/zemvista_*.deb)
server=$(ls dist/zemvista-server_*.deb)
fail() { echo "check-packages: $*" >&2; exit 1; }

# Warnings accepted with their reasons: docs/installing.md.
lintian --fail-on error --tag-display-limit 0 "$client" "$server"

[ "${1:-}" = --install ] || exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo dpkg -i "$client" "$server" || $sudo apt-get install -y -qq -f
for package in zemvista zemvista-server; do
  dpkg-query -W -f='${Status}' "$package" | grep -q 'install ok installed' ||
    fail "$package is not installed"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
/usr/bin/zemvista-cli --version
/usr/bin/zemvista-server --help >/dev/null
cp tests/dxf/data/geographic.dxf "$work/parsel.dxf"
/usr/bin/zemvista-cli repair "$work/parsel.dxf"
[ -s "$work/parsel.repaired.dxf" ] || fail "the installed zemvista-cli wrote no repaired file"

unit=$(pkg-config --variable=systemdsystemunitdir systemd)/zemvista-server.service
systemd-analyze verify "$unit"
systemd-analyze security --offline=true "$unit" | tail -n1
getent passwd zemvista >/dev/null || fail "no system user zemvista"
[ "$(stat -c '%U %a' /var/lib/zemvista-server)" = "zemvista 700" ] ||
  fail "/var/lib/zemvista-server is not the service's own"
[ "$(stat -c '%U:%G %a' /etc/zemvista-server/zemvista-server.conf)" = "root:zemvista 640" ] ||
  fail "the settings file is not root:zemvista 640"
[ ! -e /etc/systemd/system/multi-user.target.wants/zemvista-server.service ] ||
  fail "the package enabled the service"

# The service as the unit starts it: by systemd where it runs, else with the unit's user,
# environment and command (on a port of its own).
config=/etc/zemvista-server/zemvista-server.conf
if [ -d /run/systemd/system ]; then
  $sudo systemctl start zemvista-server
  probe=(--config "$config")
  stop() { $sudo systemctl stop zemvista-server; }
else
  port=19877
  mapfile -t environment < <(sed -n 's/^Environment="\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$unit" |
    sed -e 's|%S|/var/lib|' -e 's/%%/%/g')
  read -r -a command < <(sed -n 's/^ExecStart=//p' "$unit")
  $sudo setpriv --reuid=zemvista --regid=zemvista --init-groups --inh-caps=-all \
    env "${environment[@]}" ZEMVISTA_SERVER_LISTEN="127.0.0.1:$port" "${command[@]}" \
    >"$work/server.log" 2>&1 &
  service=$!
  probe=(--listen "127.0.0.1:$port")
  stop() { $sudo kill "$service"; wait "$service" || true; }
fi
healthy=""
for _ in $(seq 100); do
  if /usr/bin/zemvista-server healthcheck "${probe[@]}"; then healthy=1; break; fi
  sleep 0.2
done
stop
[ -n "$healthy" ] || { cat "$work/server.log" 2>/dev/null; fail "the installed service is not healthy"; }
! /usr/bin/zemvista-server healthcheck "${probe[@]}" 2>/dev/null || fail "healthy after stopping"
[ -s /var/lib/zemvista-server/zemvista-server.sqlite ] || fail "no database in /var/lib/zemvista-server"
echo "check-packages: the installed packages work"
