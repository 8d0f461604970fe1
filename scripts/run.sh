#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
# Without a desktop (no DISPLAY), it runs inside a virtual X server.
#   scripts/run.sh          against the land registry's real services
#   scripts/run.sh --dev    against the loopback stand-in servers, started here
# Both start the backend service (zemvista-server) on loopback beside the program.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=default
[ "${1:-}" = "--dev" ] && preset=dev
bash scripts/install-deps.sh
cmake --preset "$preset"
# Only what is started below; the tests are scripts/test.sh's business.
targets=(zemvista zemvista-server)
[ "$preset" = dev ] && targets+=(tkgm-standin)
cmake --build --preset "$preset" --target "${targets[@]}"

# The web engine refuses to run as root with its sandbox on.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

if [ "$preset" = dev ]; then
  build/dev/tools/tkgm-standin/tkgm-standin --port 8181 &
  standin=$!
fi

# The backend service on the loopback port the build's backendOrigin names, with its data in
# the user's data folder (a folder of its own for --dev). A server already there is used.
origin=$(sed -n 's/^backendOrigin:STRING=//p' "build/$preset/CMakeCache.txt")
server_port=${origin##*:}
server_data="${XDG_DATA_HOME:-$HOME/.local/share}/zemvista-server"
[ "$preset" = dev ] && server_data="${XDG_DATA_HOME:-$HOME/.local/share}/zemvista-server-dev"
if (exec 3<>"/dev/tcp/127.0.0.1/$server_port") 2>/dev/null; then
  echo "run.sh: 127.0.0.1:$server_port is taken; the program uses the server found there"
else
  "build/$preset/server/app/zemvista-server" serve --listen "127.0.0.1:$server_port" \
      --data "$server_data" &
  server=$!
  for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$server_port") 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
fi
trap 'kill ${standin:-} ${server:-} 2>/dev/null' EXIT

# The session's token lives in the desktop's Secret Service; without a session bus (no
# desktop) there is none, so bring a private one with an unlocked keyring.
program=("build/$preset/src/app/zemvista")
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || program=(scripts/with-keyring.sh "${program[@]}")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "${program[@]}"
else
  xvfb-run -a -s "-screen 0 1280x800x24" "${program[@]}"
fi
