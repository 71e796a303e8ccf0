#!/usr/bin/env python3
"""CPU and wakeups of the real monitor, page by page.

Runs the built program (build/tesmo, built beforehand; this script builds nothing) under a
private Xvfb display with openbox, against tesmo-sim playing two units on a pseudo-terminal,
shows each page of the main window's page control in turn and then the minimised window, and
prints per phase:

  cpu%        utime+stime of the process (/proc/PID/stat), in % of one core
  wakeups/s   voluntary + involuntary context switches summed over the process's threads
              (/proc/PID/task/*/status)
  X cpu%      the X server's own CPU over the same time, so that work moved into the server
              does not go unseen

The pages are picked like a user would: a click on the first tab and the mouse wheel over the
tab bar (xdotool). A screenshot of every phase is written to the output folder so that one can
see that the intended page was measured.

  bench/gui_cpu.py [--build build] [--seconds 60] [--settle 20] [--out DIR] [--threads]
                   [--phases Module,Minimised]

--phases measures only the phases named (page titles as printed, or Minimised), in their usual
order; the pages before a named one are still passed on the way to it.

Needs xvfb, openbox, xdotool, x11-apps (xwd) and imagemagick (scripts/setup installs them).
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

PAGES = ["Module", "Alarm And Status", "Digit", "Meter", "Chart"]
CLK_TCK = os.sysconf("SC_CLK_TCK")
FIRST_PAGE_TAB = ("250", "95")  # window coordinates
RESTING_POINT = ("20", "600")


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # Fields after the command name start at field 3 (state); utime and stime are 14 and 15.
    return int(fields[11]) + int(fields[12])


def thread_switches(pid):
    """{tid: (name, switches)} for every live thread of the process."""
    result = {}
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            name = (task / "comm").read_text().strip()
            total = 0
            for line in (task / "status").read_text().splitlines():
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
            result[task.name] = (name, total)
        except OSError:
            pass  # the thread ended meanwhile
    return result


class Sample:
    def __init__(self, pid, xpid):
        self.time = time.monotonic()
        self.cpu = cpu_ticks(pid)
        self.xcpu = cpu_ticks(xpid)
        self.threads = thread_switches(pid)


def measure(pid, xpid, seconds):
    a = Sample(pid, xpid)
    time.sleep(seconds)
    b = Sample(pid, xpid)
    wall = b.time - a.time
    per_thread = {}
    for tid, (name, count) in b.threads.items():
        before = a.threads.get(tid, (name, 0))[1]  # a thread started meanwhile counts whole
        per_thread[f"{name}[{tid}]"] = (count - before) / wall
    return {
        "cpu": 100.0 * (b.cpu - a.cpu) / CLK_TCK / wall,
        "wakeups": sum(per_thread.values()),
        "xcpu": 100.0 * (b.xcpu - a.xcpu) / CLK_TCK / wall,
        "threads": per_thread,
    }


def xdotool(env, *args):
    return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True,
                          text=True).stdout.strip()


def screenshot(env, path):
    xwd = subprocess.run(["xwd", "-root", "-silent"], env=env, check=True, capture_output=True)
    subprocess.run(["convert", "xwd:-", str(path)], input=xwd.stdout, check=True)


def start_xvfb(workdir):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                             "-nolisten", "tcp", "-auth", str(workdir / "xauth")],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                            stderr=open(workdir / "xvfb.log", "w"))
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as r:
        while not number.endswith(b"\n"):
            chunk = r.read(1)
            if not chunk:
                raise RuntimeError("Xvfb did not start; see " + str(workdir / "xvfb.log"))
            number += chunk
    return xvfb, ":" + number.decode().strip()


def wait_for(predicate, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    raise RuntimeError(f"timed out waiting for {what}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    root = Path(__file__).resolve().parent.parent
    parser.add_argument("--build", default=str(root / "build"), help="build folder (default build/)")
    parser.add_argument("--seconds", type=float, default=60.0, help="measuring time per page")
    parser.add_argument("--settle", type=float, default=20.0,
                        help="time after start before the first page is measured")
    parser.add_argument("--scenario", default=str(root / "data/sim/two-units.scenario"))
    parser.add_argument("--out", help="folder for the screenshots (default: a temporary one)")
    parser.add_argument("--threads", action="store_true", help="print wakeups/s of each thread")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--phases", help="comma-separated phases to measure (default: all)")
    args = parser.parse_args()
    phases = PAGES + ["Minimised"]
    if args.phases:
        wanted = [name.strip() for name in args.phases.split(",") if name.strip()]
        unknown = [name for name in wanted if name not in phases]
        if unknown:
            sys.exit(f"unknown phase {', '.join(unknown)}; phases are {', '.join(phases)}")
        phases = [name for name in phases if name in wanted]

    build = Path(args.build).resolve()
    for exe in ("tesmo", "tesmo-sim"):
        if not (build / exe).is_file():
            sys.exit(f"{build / exe} is missing: build the targets tesmo and tesmo-sim first")
    for tool in ("Xvfb", "openbox", "xdotool", "xwd", "convert"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: run scripts/setup")

    workdir = Path(tempfile.mkdtemp(prefix="tesmo-gui-cpu-"))
    out = Path(args.out).resolve() if args.out else workdir / "shots"
    out.mkdir(parents=True, exist_ok=True)
    # The program keeps UpsIni.ini and Record/ beside its executable: run a copy in the work
    # folder so that the build's own files stay untouched.
    shutil.copy2(build / "tesmo", workdir / "tesmo")
    link = workdir / "sim-tty"
    (workdir / "UpsIni.ini").write_text(
        f"[COM]\nComName={link}\nBaudRate=115200\n[Language]\nSelectLan=0\n")

    procs = []

    def stop_all():
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    try:
        sim = subprocess.Popen([str(build / "tesmo-sim"), "--link", str(link), "--scenario",
                                args.scenario, "--log", str(workdir / "sim.log")],
                               stdout=subprocess.DEVNULL, stderr=open(workdir / "sim.err", "w"))
        procs.append(sim)
        wait_for(link.exists, 5, "the simulator's pseudo-terminal")

        xvfb, display = start_xvfb(workdir)
        procs.append(xvfb)
        env = dict(os.environ, DISPLAY=display, XAUTHORITY=str(workdir / "xauth"),
                   QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                              stderr=open(workdir / "openbox.log", "w"))
        procs.append(wm)
        time.sleep(1.0)

        # A private TMPDIR gives this copy its own single-instance socket.
        app_env = dict(env, TMPDIR=str(workdir))
        app = subprocess.Popen([str(workdir / "tesmo")], env=app_env, cwd=workdir,
                               stdout=open(workdir / "tesmo.out", "w"), stderr=subprocess.STDOUT)
        procs.append(app)
        window = wait_for(
            lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)],
                                   env=env, capture_output=True, text=True).stdout.split(),
            20, "the main window")[-1]
        xdotool(env, "windowactivate", "--sync", window)
        time.sleep(args.settle)
        xpid = xvfb.pid

        results = []
        last_page = max((PAGES.index(p) for p in phases if p in PAGES), default=-1)
        for index, page in enumerate(PAGES[:last_page + 1]):
            # The first tab of the page control lies at this point of the 885 x 642 window in
            # either language; a click picks it and each wheel step down the next one.
            xdotool(env, "mousemove", "--window", window, *FIRST_PAGE_TAB)
            xdotool(env, "click", "1" if index == 0 else "5")
            # Then to an empty spot of the left panel, so that no hover highlight stays.
            xdotool(env, "mousemove", "--window", window, *RESTING_POINT)
            time.sleep(3.0)
            if page not in phases:
                continue
            screenshot(env, out / f"{index + 1}-{page.replace(' ', '_').lower()}.png")
            results.append((page, measure(app.pid, xpid, args.seconds)))
            if app.poll() is not None:
                raise RuntimeError("the program ended during the run")

        if "Minimised" in phases:
            xdotool(env, "windowminimize", "--sync", window)
            time.sleep(3.0)
            screenshot(env, out / "6-minimised.png")
            results.append(("Minimised", measure(app.pid, xpid, args.seconds)))

        print(f"{'phase':<18} {'cpu % of a core':>16} {'wakeups/s':>10} {'X server cpu %':>15}")
        for page, r in results:
            print(f"{page:<18} {r['cpu']:>16.3f} {r['wakeups']:>10.1f} {r['xcpu']:>15.3f}")
        if args.threads:
            for page, r in results:
                busy = sorted(r["threads"].items(), key=lambda kv: -kv[1])
                print(f"{page}: " + ", ".join(f"{name} {rate:.1f}" for name, rate in busy if rate > 0.05))
        print(f"screenshots: {out}")
    finally:
        stop_all()
        if not args.keep:
            shutil.rmtree(workdir / "Record", ignore_errors=True)
            if not args.out:
                pass  # the screenshots stay in the work folder for looking at
        print(f"work folder: {workdir}", file=sys.stderr)


if __name__ == "__main__":
    main()
