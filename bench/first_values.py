#!/usr/bin/env python3
"""Start-up to first values: how long after its start the monitor shows the main UPS's values.

Starts the simulator afresh for every run (two units, 1 and 3, of data/sim/two-units.scenario;
--silent: a line on which no unit answers), then the program, and waits for the values
themselves:

  tesmo   under Xvfb with openbox; the program, started with TESMO_TAB_MAP, writes the
          protection line's state each time it paints another one (src/ui/tab_map.h): the
          first state other than "no data" painted is the main UPS's first status answer on
          screen (the same answer fills the diagram and the value grids)
  tesmod  with its network server on 127.0.0.1: upsc lists the units served and asks each
          for input.voltage, every 50 ms, until a number comes back

and prints per program min / median / max over the runs in seconds from the program's start,
or "none" when nothing came within --limit seconds. Builds nothing.

  bench/first_values.py [--build build] [--runs 3] [--programs tesmo,tesmod] [--silent]

Needs xvfb, openbox, nut-client (upsc) (scripts/setup installs them).
"""

import argparse
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from gui_cpu import TabMap, build_type, load_average, start_xvfb, wait_for  # noqa: E402

NUMBER = re.compile(r"^-?\d+(\.\d+)?$")


def stop(procs):
    for p in reversed(procs):
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def start_sim(build, workdir, scenario, procs):
    link = workdir / "sim-tty"
    sim = subprocess.Popen([str(build / "tesmo-sim"), "--link", str(link), "--scenario", scenario,
                            "--log", str(workdir / "sim.log")],
                           stdout=subprocess.DEVNULL, stderr=open(workdir / "sim.err", "w"))
    procs.append(sim)
    wait_for(link.exists, 5, "the simulator's pseudo-terminal")
    return link


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_tesmo(args, build, workdir, link, procs):
    xvfb, display = start_xvfb(workdir)
    procs.append(xvfb)
    env = dict(os.environ, DISPLAY=display, XAUTHORITY=str(workdir / "xauth"),
               QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    procs.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL))
    time.sleep(1.0)
    shutil.copy2(build / "tesmo", workdir / "tesmo")
    (workdir / "UpsIni.ini").write_text(
        f"[COM]\nComName={link}\nBaudRate=115200\n[Language]\nSelectLan=0\n")
    runtime = workdir / "runtime"
    runtime.mkdir(mode=0o700)
    tab_map = workdir / "tabs.map"
    app_env = dict(env, TMPDIR=str(workdir), XDG_RUNTIME_DIR=str(runtime), HOME=str(workdir),
                   TESMO_TAB_MAP=str(tab_map),
                   DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={workdir}/no-bus")
    started = time.monotonic()
    procs.append(subprocess.Popen([str(workdir / "tesmo")], env=app_env, cwd=workdir,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    while time.monotonic() - started < args.limit:
        line = TabMap.line_state(tab_map)
        if line is not None and line != 0:
            return time.monotonic() - started
        time.sleep(0.02)
    return None


def run_tesmod(args, build, workdir, link, procs):
    port = free_port()
    ini = workdir / "UpsIni.ini"
    ini.write_text(f"[COM]\nComName={link}\nBaudRate=115200\n[Network]\nListen=127.0.0.1:{port}\n")
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=f"unix:path={workdir}/no-bus")
    started = time.monotonic()
    procs.append(subprocess.Popen([str(build / "tesmod"), "--config", str(ini), "--data",
                                   str(workdir)], env=env, stdout=subprocess.DEVNULL,
                                  stderr=open(workdir / "tesmod.err", "w")))
    while time.monotonic() - started < args.limit:
        names = subprocess.run(["upsc", "-l", f"127.0.0.1:{port}"], capture_output=True,
                               text=True).stdout.split()
        for name in names:
            answer = subprocess.run(["upsc", f"{name}@127.0.0.1:{port}", "input.voltage"],
                                    capture_output=True, text=True)
            if answer.returncode == 0 and NUMBER.match(answer.stdout.strip()):
                return time.monotonic() - started
        time.sleep(0.05)
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    root = Path(__file__).resolve().parent.parent
    parser.add_argument("--build", default=str(root / "build"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--programs", default="tesmo,tesmod")
    parser.add_argument("--limit", type=float, default=30.0, help="seconds before 'none'")
    parser.add_argument("--silent", action="store_true", help="no unit answers on the line")
    args = parser.parse_args()
    build = Path(args.build).resolve()
    programs = [p.strip() for p in args.programs.split(",") if p.strip()]
    for p in programs:
        if p not in ("tesmo", "tesmod"):
            sys.exit(f"unknown program {p}")
        if not (build / p).is_file() or not (build / "tesmo-sim").is_file():
            sys.exit(f"build {p} and tesmo-sim first")
    for tool in (["Xvfb", "openbox"] if "tesmo" in programs else []) + \
            (["upsc"] if "tesmod" in programs else []):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: run scripts/setup")
    scenario_dir = Path(tempfile.mkdtemp(prefix="tesmo-first-"))
    scenario = str(root / "data/sim/two-units.scenario")
    if args.silent:
        # A simulator whose only unit stays silent: the line is there, nobody answers.
        scenario = str(scenario_dir / "silent.scenario")
        Path(scenario).write_text("unit 1 power 75 model 1100\n"
                                  "fault unit 1 silent from 0s to 100000s\n")
    print(f"build {build} ({build_type(build)}); {'no unit answering' if args.silent else 'units 1 and 3'}"
          f"; load average {load_average():.2f}", flush=True)
    for program in programs:
        times = []
        for run in range(1, args.runs + 1):
            workdir = Path(tempfile.mkdtemp(prefix="tesmo-first-"))
            procs = []
            try:
                link = start_sim(build, workdir, scenario, procs)
                runner = run_tesmo if program == "tesmo" else run_tesmod
                t = runner(args, build, workdir, link, procs)
            finally:
                stop(procs)
                shutil.rmtree(workdir, ignore_errors=True)
            times.append(t)
            print(f"  {program} run {run}: " + ("none" if t is None else f"{t:.2f} s"), flush=True)
        got = [t for t in times if t is not None]
        summary = ("none" if not got else
                   f"{min(got):.2f} / {statistics.median(got):.2f} / {max(got):.2f} s")
        if got and len(got) < len(times):
            summary += f" ({len(times) - len(got)} of {len(times)} runs none)"
        print(f"{program:<7} first values min/median/max: {summary}  (load {load_average():.2f})")
    shutil.rmtree(scenario_dir, ignore_errors=True)


if __name__ == "__main__":
    main()
