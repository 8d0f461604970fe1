#!/usr/bin/env python3
"""Drives zemvista-server with wrk; see bench/server.sh."""
import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
PASSWORD = "bench-parolasi"


def wrk(origin, script, threads, connections, seconds, env):
    out = subprocess.run(
        ["wrk", f"-t{threads}", f"-c{connections}", f"-d{seconds}s", "--latency", "-s",
         os.path.join(HERE, script), origin],
        env={**os.environ, **env}, capture_output=True, text=True, check=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    unit = {"us": 0.001, "ms": 1.0, "s": 1000.0}
    p50, p99 = (float(v) * unit[u] for v, u in (
        re.search(rf"\s{p}%\s+([\d.]+)(us|ms|s)\b", out).groups() for p in ("50", "99")))
    refused = int(re.search(r"not 20\d: (\d+)", out).group(1))
    return {"rate": rate, "p50": p50, "p99": p99, "refused": refused}


def post(origin, path, body):
    request = urllib.request.Request(origin + path, json.dumps(body).encode(),
                                     {"Content-Type": "application/json"})
    with urllib.request.urlopen(request) as answer:
        return json.load(answer)


class PostgreSQL:
    """A cluster with the server's default durability, in a temporary folder."""

    def __init__(self, root):
        bins = sorted(d for d in os.listdir("/usr/lib/postgresql") if d.isdigit())
        self.bin = f"/usr/lib/postgresql/{bins[-1]}/bin"
        self.dir = tempfile.mkdtemp(prefix="zvpgb-", dir="/tmp")
        self.prefix = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.dir, nobody.pw_uid, nobody.pw_gid)
            self.prefix = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                           "--clear-groups"]
        data = os.path.join(self.dir, "data")
        subprocess.run(self.prefix + [self.bin + "/initdb", "-D", data, "-U", "postgres",
                                      "--auth=trust", "--encoding=UTF8", "--locale=C"],
                       check=True, capture_output=True)
        subprocess.run(self.prefix + [self.bin + "/pg_ctl", "-D", data, "-l",
                                      os.path.join(self.dir, "log"), "-w", "-o",
                                      f"-k {self.dir} -c listen_addresses='' -c max_connections=50",
                                      "start"], check=True, capture_output=True)
        subprocess.run(self.prefix + [self.bin + "/psql", "-h", self.dir, "-U", "postgres", "-c",
                                      "CREATE DATABASE zemvista"], check=True, capture_output=True)
        self.url = f"postgresql://postgres@/zemvista?host={self.dir}"

    def stop(self):
        subprocess.run(self.prefix + [self.bin + "/pg_ctl", "-D", os.path.join(self.dir, "data"),
                                      "-m", "fast", "-w", "stop"], capture_output=True)
        shutil.rmtree(self.dir, ignore_errors=True)


def run_backend(program, name, seconds, work, options):
    cluster = PostgreSQL(work) if name == "postgresql" else None
    data = os.path.join(work, name)
    os.makedirs(data)
    database = ["--database", cluster.url] if cluster else []
    server = None
    try:
        subprocess.run([program, "user", "add", "bench", "--data", data] + database,
                       input=PASSWORD + "\n", text=True, check=True, capture_output=True)
        server = subprocess.Popen(
            [program, "serve", "--data", data, "--listen", "127.0.0.1:0",
             "--access-token-ttl", "2h", "--login-limit-per-address", "100000"] + database +
            options,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        origin = server.stdout.readline().split("listening on ", 1)[1].strip()

        def sign_in():
            return post(origin, "/api/auth/login",
                        {"username": "bench", "password": PASSWORD, "deviceId": "bench",
                         "deviceLabel": "bench"})

        token = sign_in()["accessToken"]
        tokens_file = os.path.join(work, name + "-refresh-tokens")
        with open(tokens_file, "w") as out:
            for _ in range(8):
                out.write(sign_in()["refreshToken"] + "\n")
        env = {"TOKEN": token, "TOKENS": tokens_file, "USERNAME": "bench", "PASSWORD": PASSWORD}

        wrk(origin, "telemetry.lua", 2, 16, 3, env)  # warm-up
        results = {"telemetry": wrk(origin, "telemetry.lua", 2, 16, seconds, env),
                   "telemetry, 4 connections": wrk(origin, "telemetry.lua", 2, 4, seconds, env),
                   "refresh": wrk(origin, "refresh.lua", 8, 8, seconds, env)}
        signins = subprocess.Popen(
            ["wrk", "-t1", "-c4", f"-d{seconds + 2}s", "--latency", "-s",
             os.path.join(HERE, "login.lua"), origin],
            env={**os.environ, **env}, stdout=subprocess.PIPE, text=True)
        time.sleep(1)
        results["telemetry with sign-ins"] = wrk(origin, "telemetry.lua", 2, 16, seconds, env)
        login_out = signins.communicate()[0]
        results["sign-ins"] = float(re.search(r"Requests/sec:\s+([\d.]+)", login_out).group(1))
        results["sign-ins refused"] = int(re.search(r"not 200: (\d+)", login_out).group(1))
        return results
    finally:
        if server:
            server.send_signal(signal.SIGTERM)
            server.wait(timeout=30)
        if cluster:
            cluster.stop()


def main():
    program = sys.argv[1]
    args = sys.argv[2:]
    seconds = 20
    if "--duration" in args:
        seconds = int(args[args.index("--duration") + 1])
        del args[args.index("--duration"):args.index("--duration") + 2]
    options = []
    if "--" in args:
        options = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    backends = args or ["sqlite", "postgresql"]
    work = tempfile.mkdtemp(prefix="zvbench-")
    try:
        for name in backends:
            r = run_backend(program, name, seconds, work, options)
            t, f, w = r["telemetry"], r["refresh"], r["telemetry with sign-ins"]
            label = " ".join([name] + options)
            print(f"\n{label}, {seconds} s per run, load average {os.getloadavg()[0]:.1f}")
            print(f"  telemetry events   {t['rate']:8.0f}/s  p50 {t['p50']:6.2f} ms  "
                  f"p99 {t['p99']:6.2f} ms  (16 connections, not 202: {t['refused']})")
            q = r["telemetry, 4 connections"]
            print(f"  telemetry events   {q['rate']:8.0f}/s  p50 {q['p50']:6.2f} ms  "
                  f"p99 {q['p99']:6.2f} ms  (4 connections, not 202: {q['refused']})")
            print(f"  renewals           {f['rate']:8.0f}/s  p50 {f['p50']:6.2f} ms  "
                  f"p99 {f['p99']:6.2f} ms  (8 chains, not 200: {f['refused']})")
            print(f"  telemetry + login  {w['rate']:8.0f}/s  p50 {w['p50']:6.2f} ms  "
                  f"p99 {w['p99']:6.2f} ms  (sign-ins beside it: {r['sign-ins']:.1f}/s, "
                  f"not 200: {r['sign-ins refused']}; not 202: {w['refused']})")
            sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
