"""Slow clients against zemvista-server; see bench/slowloris.sh."""
import os
import re
import select
import socket
import subprocess
import sys
import tempfile
import time

PAD = 15 * 1024  # just under the 16 KiB bound of a header block


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def fresh_client(port):
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=10) as client:
            client.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            answer = client.recv(200)
        status = answer.split(b" ")[1].decode() if answer else "none"
    except OSError as error:
        status = type(error).__name__
    return status, (time.monotonic() - start) * 1000


def still_open(sockets):
    """Sockets the server has not closed (no EOF or reset seen)."""
    alive = []
    for sock in sockets:
        try:
            closed = False
            while select.select([sock], [], [], 0)[0]:
                # An answer (503, 408) may come before the close.
                if not sock.recv(65536):
                    closed = True
                    break
        except OSError:
            closed = True
        if closed:
            sock.close()
        else:
            alive.append(sock)
    return alive


def attack(program, connections, addresses, serve_options):
    data = tempfile.mkdtemp(prefix="zemvista-slowloris-")
    server = subprocess.Popen(
        ["sh", "-c", 'ulimit -n 1024 && exec "$@"', "sh", program, "serve", "--listen",
         "127.0.0.1:0", "--data", data, *serve_options],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    match = re.search(r"listening on http://127.0.0.1:(\d+)", server.stdout.readline())
    port = int(match.group(1))
    time.sleep(0.5)
    rss_before = rss_kib(server.pid)
    head = b"GET /healthz HTTP/1.1\r\nHost: x\r\nX-Pad: " + b"a" * PAD
    sockets = []
    for i in range(connections):
        source = f"127.0.0.{2 + i % addresses}"
        sock = socket.socket()
        sock.bind((source, 0))
        sock.settimeout(5)
        try:
            sock.connect(("127.0.0.1", port))
            sock.sendall(head)
        except OSError:
            sock.close()
            continue
        sock.setblocking(False)
        sockets.append(sock)
    opened = time.monotonic()
    time.sleep(1)
    sockets = still_open(sockets)
    held = len(sockets)
    rss_held = rss_kib(server.pid)
    # One byte a second each, for five seconds: the server's cost while they hang on.
    cpu_start, wall_start = cpu_seconds(server.pid), time.monotonic()
    for _ in range(5):
        for sock in sockets:
            try:
                sock.send(b"a")
            except OSError:
                pass
        time.sleep(1)
    cpu_share = (cpu_seconds(server.pid) - cpu_start) / (time.monotonic() - wall_start)
    status, latency = fresh_client(port)
    # Past the request deadline (30 s from each connection), still trickling.
    while time.monotonic() < opened + 32:
        for sock in sockets:
            try:
                sock.send(b"a")
            except OSError:
                pass
        time.sleep(1)
    sockets = still_open(sockets)
    left = len(sockets)
    for sock in sockets:
        sock.close()
    server.terminate()
    server.wait()
    subprocess.run(["rm", "-rf", data], check=False)
    return {
        "held": held, "rss_before": rss_before, "rss_held": rss_held, "cpu": cpu_share,
        "status": status, "latency": latency, "left": left,
    }


def main():
    program = sys.argv[1]
    rest = sys.argv[2:]
    serve_options = rest[rest.index("--") + 1:] if "--" in rest else []
    positional = rest[:rest.index("--")] if "--" in rest else rest
    connections = int(positional[0]) if positional else 1000
    print(f"{connections} slow connections, descriptor limit 1024, serve {' '.join(serve_options)}")
    print("| Attack | Held by the server | Server memory (RSS) | Server CPU while held "
          "| New client from another address | Left after the deadline |")
    print("|---|---|---|---|---|---|")
    for addresses in (1, 20):
        r = attack(program, connections, addresses, serve_options)
        print(f"| {connections} from {addresses} address{'es' if addresses > 1 else ''} "
              f"| {r['held']} | {r['rss_before'] / 1024:.0f} → {r['rss_held'] / 1024:.0f} MiB "
              f"| {r['cpu'] * 100:.1f} % | {r['status']} in {r['latency']:.0f} ms "
              f"| {r['left']} |", flush=True)


if __name__ == "__main__":
    main()
