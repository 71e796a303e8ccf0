#!/usr/bin/env python3
"""CPU and wakeups of the real monitor, page by page, in the first minute and after it.

Runs the built program (build/tesmo and build/tesmo-sim, built beforehand: this script builds
nothing) under a private Xvfb display with openbox, against tesmo-sim playing two units on a
pseudo-terminal. For each phase (a page of the main window's page control, or the minimised
window) and each run, it starts the simulator and the program afresh, picks the phase at once
and measures two windows:

  first minute  from the moment the phase is shown until 60 s after the program started
  steady        the --steady seconds after that

and prints, per phase and window, min / median / max over the runs of

  cpu%        utime+stime of the process (/proc/PID/stat), in % of one core
  wakeups/s   voluntary + involuntary context switches of all its threads, threads that ended
              meanwhile included (sampled every second from /proc/PID/task/*/status)
  X cpu%      the X server's own CPU over the same time (median), so that work moved into the
              server does not go unseen

beside the build type (CMAKE_BUILD_TYPE of the build folder) and the machine's 1-minute load
average at the start of the measurements (min-max over the runs).

The pages are picked like a user would, by a click on their own tab: the program, started with
TESMO_TAB_MAP, writes where each tab lies and which page is shown; the script clicks the
named tab's middle, waits until the program says that page is shown, and checks again after
each window that it still is. A screenshot of every phase goes to the output folder.

With --client the simulator's line belongs to tesmod (build/tesmod, serving 127.0.0.1 only) and
the window watches it as a network client ([Source] Kind=network); only the window is measured.

  bench/gui_cpu.py [--build build] [--runs 3] [--steady 60] [--phases Module,Minimised]
                   [--parallel 1] [--out DIR] [--threads] [--client]

--parallel N runs up to N (phase, run) pairs at the same time, each with its own Xvfb, openbox,
simulator and program (each measures its own processes only); 1 measures one at a time.

Needs xvfb, openbox, xdotool, xprop, x11-apps (xwd) and imagemagick (scripts/setup installs them).
"""

import argparse
import concurrent.futures
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

# Page name as printed -> the page widget's object name.
PAGES = {
    "Module": "ModulePage",
    "Alarm And Status": "AlarmStatusPage",
    "Digit": "DigitPage",
    "Meter": "MeterPage",
    "Chart": "ChartPage",
}
PAGE_CONTROL = "PageTabs"
PHASES = list(PAGES) + ["Minimised"]
FIRST_MINUTE = 60.0
CLK_TCK = os.sysconf("SC_CLK_TCK")
RESTING_POINT = ("5", "5")  # window coordinates: away from any tab, so no hover stays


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


def load_average():
    return float(Path("/proc/loadavg").read_text().split()[0])


def measure(pid, xpid, until):
    """CPU and wakeups of pid from now until the monotonic time `until`."""
    start = time.monotonic()
    cpu0, xcpu0 = cpu_ticks(pid), cpu_ticks(xpid)
    load = load_average()
    seen = thread_switches(pid)
    per_thread = {}
    while True:
        left = until - time.monotonic()
        if left <= 0:
            break
        time.sleep(min(1.0, left))
        now = thread_switches(pid)
        for tid, (name, count) in now.items():
            # A thread started meanwhile counts whole; one that ended keeps what was seen of it.
            before = seen.get(tid, (name, 0))[1]
            key = f"{name}[{tid}]"
            per_thread[key] = per_thread.get(key, 0) + count - before
        seen = now
    wall = time.monotonic() - start
    cpu1, xcpu1 = cpu_ticks(pid), cpu_ticks(xpid)
    return {
        "seconds": wall,
        "cpu": 100.0 * (cpu1 - cpu0) / CLK_TCK / wall,
        "wakeups": sum(per_thread.values()) / wall,
        "xcpu": 100.0 * (xcpu1 - xcpu0) / CLK_TCK / wall,
        "threads": {k: v / wall for k, v in per_thread.items()},
        "load": load,
    }


def run_tool(env, *args, check=True):
    return subprocess.run(list(args), env=env, check=check, capture_output=True,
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


class TabMap:
    """The program's own account of its tabs (see src/ui/tab_map.h)."""

    def __init__(self, path):
        self.tabs, self.current, self.window = {}, {}, None
        try:
            lines = Path(path).read_text(encoding="utf-8").splitlines()
        except OSError:
            return
        for line in lines:
            words = line.split(" ")
            if words[0] == "tab" and len(words) >= 10:
                x, y, w, h = (int(v) for v in words[3:7])
                self.tabs[(words[1], words[8])] = {
                    "centre": (x + w // 2, y + h // 2), "shown": words[7] == "1",
                    "text": " ".join(words[9:])}
            elif words[0] == "current" and len(words) == 3:
                self.current[words[1]] = words[2]
            elif words[0] == "window":
                self.window = words[3]


    @staticmethod
    def line_state(path):
        """The protection line's state as last painted (0: no data), None before any."""
        try:
            for line in Path(path).read_text(encoding="utf-8").splitlines():
                if line.startswith("line "):
                    return int(line.split()[1])
        except (OSError, ValueError):
            pass
        return None


def build_type(build):
    cache = build / "CMakeCache.txt"
    if cache.is_file():
        for line in cache.read_text().splitlines():
            if line.startswith("CMAKE_BUILD_TYPE:"):
                return line.split("=", 1)[1] or "(none)"
    return "unknown"


def one_run(args, build, phase, run, out):
    """Starts everything afresh, shows the phase, measures both windows."""
    workdir = Path(tempfile.mkdtemp(prefix="tesmo-gui-cpu-"))
    # The program keeps UpsIni.ini and Record/ beside its executable: run a copy in the work
    # folder so that the build's own files stay untouched.
    shutil.copy2(build / "tesmo", workdir / "tesmo")
    link = workdir / "sim-tty"
    settings = f"[COM]\nComName={link}\nBaudRate=115200\n[Language]\nSelectLan=0\n"
    if args.client:
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        service = workdir / "service"
        service.mkdir()
        # The service never acts on this machine: no countdown, and no logind to ask.
        (service / "UpsIni.ini").write_text(
            settings + f"[Network]\nListen=127.0.0.1:{port}\n[AboutDormancy]\nbNeedDormancy=0\n")
        settings = (f"[COM]\nComName=/dev/null\n[Language]\nSelectLan=0\n"
                    f"[Source]\nKind=network\nServer=127.0.0.1:{port}\nPollSeconds=2\n")
    (workdir / "UpsIni.ini").write_text(settings)
    tab_map = workdir / "tabs.map"
    procs = []
    try:
        xvfb, display = start_xvfb(workdir)
        procs.append(xvfb)
        env = dict(os.environ, DISPLAY=display, XAUTHORITY=str(workdir / "xauth"),
                   QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        procs.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                      stderr=open(workdir / "openbox.log", "w")))
        sim = subprocess.Popen([str(build / "tesmo-sim"), "--link", str(link), "--scenario",
                                args.scenario, "--log", str(workdir / "sim.log")],
                               stdout=subprocess.DEVNULL, stderr=open(workdir / "sim.err", "w"))
        procs.append(sim)
        wait_for(link.exists, 5, "the simulator's pseudo-terminal")
        if args.client:
            procs.append(subprocess.Popen(
                [str(build / "tesmod"), "--config", str(workdir / "service" / "UpsIni.ini")],
                env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=/nonexistent"),
                stdout=open(workdir / "tesmod.log", "w"), stderr=subprocess.STDOUT))
        time.sleep(1.0)  # openbox up

        # A private TMPDIR and runtime folder give this copy its own single-instance socket.
        runtime = workdir / "runtime"
        runtime.mkdir(mode=0o700)
        app_env = dict(env, TMPDIR=str(workdir), XDG_RUNTIME_DIR=str(runtime),
                       TESMO_TAB_MAP=str(tab_map))
        started = time.monotonic()
        app = subprocess.Popen([str(workdir / "tesmo")], env=app_env, cwd=workdir,
                               stdout=open(workdir / "tesmo.out", "w"), stderr=subprocess.STDOUT)
        procs.append(app)
        window = wait_for(
            lambda: run_tool(env, "xdotool", "search", "--onlyvisible", "--pid", str(app.pid),
                             check=False).split(),
            20, "the main window")[-1]
        wait_for(lambda: TabMap(tab_map).tabs, 10, "the program's tab map")

        def shown():
            m = TabMap(tab_map)
            if phase == "Minimised":
                state = run_tool(env, "xprop", "-id", window, "WM_STATE", check=False)
                return m.window == "minimised" and "Iconic" in state
            return m.current.get(PAGE_CONTROL) == PAGES[phase] and m.window == "normal"

        if phase == "Minimised":
            run_tool(env, "xdotool", "windowminimize", "--sync", window)
        else:
            tab = TabMap(tab_map).tabs.get((PAGE_CONTROL, PAGES[phase]))
            if not tab or not tab["shown"]:
                raise RuntimeError(f"the program names no visible tab for the page {phase}")
            if tab["text"] != phase:
                raise RuntimeError(f"the tab of {PAGES[phase]} reads {tab['text']!r}, not {phase!r}")
            run_tool(env, "xdotool", "windowactivate", "--sync", window)
            if PAGES[phase] != TabMap(tab_map).current.get(PAGE_CONTROL):
                x, y = tab["centre"]
                run_tool(env, "xdotool", "mousemove", "--window", window, str(x), str(y),
                         "click", "1")
            run_tool(env, "xdotool", "mousemove", "--window", window, *RESTING_POINT)
        wait_for(shown, 10, f"the program to show {phase}")
        time.sleep(0.5)  # the click's own repaint
        shot = out / f"{phase.replace(' ', '_').lower()}-run{run}.png"
        screenshot(env, shot)

        results = {}
        first_end = started + FIRST_MINUTE
        if time.monotonic() + 5 > first_end:
            raise RuntimeError("the phase took longer than the first minute to show")
        results["first minute"] = measure(app.pid, xvfb.pid, first_end)
        if not shown():
            raise RuntimeError(f"{phase} was no longer shown after the first minute")
        results["steady"] = measure(app.pid, xvfb.pid, first_end + args.steady)
        if not shown():
            raise RuntimeError(f"{phase} was no longer shown after the steady window")
        if app.poll() is not None:
            raise RuntimeError("the program ended during the run")
        return results
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        if args.keep:
            print(f"work folder: {workdir}", file=sys.stderr)
        else:
            shutil.rmtree(workdir, ignore_errors=True)


def spread(values, fmt):
    return "/".join(fmt.format(v) for v in (min(values), statistics.median(values), max(values)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    root = Path(__file__).resolve().parent.parent
    parser.add_argument("--build", default=str(root / "build"), help="build folder (default build/)")
    parser.add_argument("--runs", type=int, default=3, help="fresh starts per phase (default 3)")
    parser.add_argument("--steady", type=float, default=60.0,
                        help="seconds measured after the first minute (default 60)")
    parser.add_argument("--scenario", default=str(root / "data/sim/two-units.scenario"))
    parser.add_argument("--out", help="folder for the screenshots (default: a temporary one)")
    parser.add_argument("--threads", action="store_true", help="print wakeups/s of each thread")
    parser.add_argument("--keep", action="store_true", help="keep the work folders")
    parser.add_argument("--phases", help="comma-separated phases to measure (default: all): "
                        + ", ".join(PHASES))
    parser.add_argument("--client", action="store_true",
                        help="the window as a client of tesmod on the simulator's line")
    parser.add_argument("--parallel", type=int, default=1,
                        help="(phase, run) pairs measured at the same time (default 1)")
    args = parser.parse_args()
    phases = PHASES
    if args.phases:
        wanted = [name.strip() for name in args.phases.split(",") if name.strip()]
        unknown = [name for name in wanted if name not in PHASES]
        if unknown:
            sys.exit(f"unknown phase {', '.join(unknown)}; phases are {', '.join(PHASES)}")
        phases = [name for name in PHASES if name in wanted]

    build = Path(args.build).resolve()
    for exe in ("tesmo", "tesmo-sim") + (("tesmod",) if args.client else ()):
        if not (build / exe).is_file():
            sys.exit(f"{build / exe} is missing: build the targets tesmo and tesmo-sim first")
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "xwd", "convert"):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: run scripts/setup")
    out = Path(args.out).resolve() if args.out else Path(tempfile.mkdtemp(prefix="tesmo-shots-"))
    out.mkdir(parents=True, exist_ok=True)
    kind = build_type(build)
    print(f"build {build} ({kind}); {'client of tesmod' if args.client else 'serial line'}; "
          f"{args.runs} runs per phase, steady window {args.steady:g} s, "
          f"{args.parallel} at a time; load average at start {load_average():.2f}", flush=True)

    jobs = [(phase, run) for run in range(1, args.runs + 1) for phase in phases]
    results = {}
    lock = threading.Lock()

    def job(phase, run):
        r = one_run(args, build, phase, run, out)
        with lock:
            results[(phase, run)] = r
            print(f"  {phase} run {run}: " + "; ".join(
                f"{w} {m['cpu']:.3f} % {m['wakeups']:.1f}/s (load {m['load']:.2f})"
                for w, m in r.items()), flush=True)

    failed = False
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.parallel)) as pool:
        futures = {pool.submit(job, *j): j for j in jobs}
        for f in concurrent.futures.as_completed(futures):
            if f.exception():
                failed = True
                print(f"  {futures[f][0]} run {futures[f][1]} FAILED: {f.exception()}",
                      file=sys.stderr, flush=True)

    print(f"\n{'phase':<17} {'window':<13} {'cpu % min/med/max':>20} {'wakeups/s min/med/max':>23}"
          f" {'X cpu %':>8} {'build':>8} {'load':>10}")
    for phase in phases:
        for window in ("first minute", "steady"):
            ms = [results[(phase, r)][window] for r in range(1, args.runs + 1)
                  if (phase, r) in results]
            if not ms:
                continue
            loads = [m["load"] for m in ms]
            print(f"{phase:<17} {window:<13} {spread([m['cpu'] for m in ms], '{:.3f}'):>20} "
                  f"{spread([m['wakeups'] for m in ms], '{:.1f}'):>23} "
                  f"{statistics.median(m['xcpu'] for m in ms):>8.3f} {kind:>8} "
                  f"{min(loads):>4.2f}-{max(loads):<4.2f}")
    if args.threads:
        for (phase, run), r in sorted(results.items()):
            for window, m in r.items():
                busy = sorted(m["threads"].items(), key=lambda kv: -kv[1])
                print(f"{phase} run {run} {window}: " +
                      ", ".join(f"{name} {rate:.1f}" for name, rate in busy if rate > 0.05))
    print(f"screenshots: {out}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
