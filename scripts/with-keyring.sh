#!/usr/bin/env bash
# Runs a command inside its own D-Bus session with an unlocked GNOME keyring, for machines
# without a desktop session (headless runs, CI): the program keeps its session token in the
# desktop's Secret Service and never in a plain file, so without one it cannot sign in.
#
#   scripts/with-keyring.sh [--dir DIR | --temporary] COMMAND [ARG…]
#
# The keyring lives in DIR/keyrings (default: $XDG_DATA_HOME/zemvista/headless-keyring), so a
# signed-in session survives a restart. It is unlocked with a random password kept in
# DIR/password, readable only by its owner; --temporary uses a fresh folder that is removed
# afterwards.
set -euo pipefail

if [ "${ZEMVISTA_KEYRING_SESSION:-}" != 1 ]; then
  exec env ZEMVISTA_KEYRING_SESSION=1 dbus-run-session -- "$0" "$@"
fi

dir="${XDG_DATA_HOME:-$HOME/.local/share}/zemvista/headless-keyring"
temporary=
case "${1:-}" in
  --dir) dir="$2"; shift 2 ;;
  --temporary) dir="$(mktemp -d)"; temporary=1; shift ;;
esac
[ $# -gt 0 ] || { echo "usage: $0 [--dir DIR | --temporary] COMMAND [ARG…]" >&2; exit 2; }

(umask 077; mkdir -p "$dir")
if [ ! -s "$dir/password" ]; then
  (umask 077; head -c 24 /dev/urandom | base64 | tr -d '\n' > "$dir/password")
fi
# The daemon keeps its keyrings under XDG_DATA_HOME; the command keeps the caller's.
XDG_DATA_HOME="$dir" gnome-keyring-daemon --unlock --components=secrets < "$dir/password" > /dev/null
# The daemon finishes starting in the background; a request before it has taken its name on
# the bus would start a second, locked one.
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListNames 2>/dev/null | grep -q '"org.freedesktop.secrets"' && break
  sleep 0.1
done

status=0
"$@" || status=$?
[ -z "$temporary" ] || rm -rf "$dir"
exit $status
