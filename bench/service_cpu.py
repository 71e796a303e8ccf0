#!/usr/bin/env python3
"""CPU of the service per exchange on the line: tesmod polling four simulated units, no client.

For each run it starts tesmo-sim (data/sim/four-units.scenario) and tesmod afresh, lets them
settle, then over --seconds counts the exchanges the simulator logged (requests it received)
and the CPU time of all of tesmod's threads (/proc/PID/task/*/schedstat, nanoseconds), and
prints per run and as min / median / max: % of a core, exchanges per second and CPU
milliseconds per exchange. Builds nothing.

  bench/service_cpu.py [--build build] [--runs 3] [--seconds 60] [--settle 15]
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from gui_cpu import build_type, load_average, wait_for  # noqa: E402


def cpu_ns(pid):
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # ended meanwhile
    return total


def requests_logged(log):
    try:
        return sum(1 for line in log.read_text(errors="replace").splitlines() if " rx " in line)
    except OSError:
        return 0


def one_run(args, build, root):
    workdir = Path(tempfile.mkdtemp(prefix="tesmo-service-cpu-"))
    link, log = workdir / "tty", workdir / "sim.log"
    procs = []
    try:
        procs.append(subprocess.Popen(
            [str(build / "tesmo-sim"), "--link", str(link), "--scenario",
             str(root / "data/sim/four-units.scenario"), "--log", str(log)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        wait_for(link.exists, 5, "the simulator's pseudo-terminal")
        ini = workdir / "UpsIni.ini"
        ini.write_text(f"[COM]\nComName={link}\nBaudRate=115200\n")
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={workdir}/no-bus")
        service = subprocess.Popen([str(build / "tesmod"), "--config", str(ini), "--data",
                                    str(workdir)], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        procs.append(service)
        time.sleep(args.settle)
        load = load_average()
        t0, c0, r0 = time.monotonic(), cpu_ns(service.pid), requests_logged(log)
        time.sleep(args.seconds)
        t1, c1, r1 = time.monotonic(), cpu_ns(service.pid), requests_logged(log)
        if service.poll() is not None:
            raise RuntimeError("tesmod ended during the run")
        exchanges = r1 - r0
        return {"cpu": 100.0 * (c1 - c0) / 1e9 / (t1 - t0), "rate": exchanges / (t1 - t0),
                "per": (c1 - c0) / 1e6 / exchanges if exchanges else float("nan"), "load": load}
    finally:
        for p in reversed(procs):
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        subprocess.run(["rm", "-rf", str(workdir)])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    root = Path(__file__).resolve().parent.parent
    parser.add_argument("--build", default=str(root / "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--settle", type=float, default=15.0)
    args = parser.parse_args()
    build = Path(args.build).resolve()
    for exe in ("tesmod", "tesmo-sim"):
        if not (build / exe).is_file():
            sys.exit(f"{build / exe} is missing: build it first")
    print(f"build {build} ({build_type(build)}); four units, no client; "
          f"{args.seconds:g} s per run after {args.settle:g} s", flush=True)
    runs = []
    for run in range(1, args.runs + 1):
        r = one_run(args, build, root)
        runs.append(r)
        print(f"  run {run}: {r['cpu']:.3f} % of a core, {r['rate']:.2f} exchanges/s, "
              f"{r['per']:.3f} ms CPU per exchange (load {r['load']:.2f})", flush=True)

    def spread(key, fmt):
        v = [r[key] for r in runs]
        return "/".join(fmt.format(x) for x in (min(v), statistics.median(v), max(v)))

    print(f"tesmod min/median/max: {spread('cpu', '{:.3f}')} % of a core, "
          f"{spread('per', '{:.3f}')} ms per exchange, {spread('rate', '{:.2f}')} exchanges/s")


if __name__ == "__main__":
    main()
