#!/usr/bin/env bash
# The program's start-up side by side with a bare Qt Widgets window built the same way
# (the Release build in build-bench/, see scripts/bench.sh; bench/startup/bare_window.cpp):
#  - exec to the first whole frame: the window and everything in it painted (both print it
#    when KAVENDU_FIRST_FRAME_REPORT is set, with the window's size, which must be the same;
#    both place their window by the launcher's rule),
#  - resident memory 5 s after start (VmRSS of a run left going, then ended),
#  - at the first frame: shared objects mapped and threads running,
#  - which mappings hold the difference in resident memory (the last run of each).
# Each run starts on a fresh, empty home (first start: no store, no settings), offline (no
# backend URL), on the offscreen platform unless QT_QPA_PLATFORM says otherwise (e.g. run
# under xvfb-run with QT_QPA_PLATFORM=xcb). Runs alternate app, bare; prints every run, the
# medians with their ranges and both ratios beside their goals.
# Usage: scripts/startup_bench.sh [pairs] [memory pairs]   (default 15 and 9)
# KAVENDU_BUILD_DIR and KAVENDU_BUILD_TYPE (default Release) name another build.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVENDU_BUILD_DIR:-$here/build-bench}"
runs="${1:-15}"
memory_runs="${2:-9}"
app="$build/${KAVENDU_BUILD_TYPE:-Release}/duvevor_kavendu"
bare="$build/bench/startup/bare_window"
for f in "$app" "$bare"; do
  [ -x "$f" ] || { echo "missing $f: build with scripts/bench.sh (or cmake -DKAVENDU_BUILD_BENCH=ON) first" >&2; exit 1; }
done
exec python3 - "$app" "$bare" "$runs" "$memory_runs" <<'PY'
import os, statistics, subprocess, sys, tempfile, time
app, bare, runs, memory_runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
programs = {"app": app, "bare": bare}

def environment(home, report):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "KAVENDU_", "DBUS_"))}
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home + "/run")
    if report:
        env["KAVENDU_FIRST_FRAME_REPORT"] = report
    os.makedirs(home + "/run", mode=0o700)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    return env

window_sizes = {}

def first_frame(program):
    """Milliseconds from exec to the first whole frame, shared objects mapped and threads then."""
    with tempfile.TemporaryDirectory() as home:
        env = environment(home, "libraries")
        start = time.monotonic_ns()
        process = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        frame_ms, mapped, threads = None, 0, 0
        for line in process.stdout:
            if line.startswith("first-frame-ns "):
                frame_ms = (int(line.split()[1]) - start) / 1e6
                try:
                    threads = len(os.listdir(f"/proc/{process.pid}/task"))
                except OSError:
                    threads = 0
            elif line.startswith("first-frame-size "):
                window_sizes.setdefault(program, set()).add(tuple(int(v) for v in line.split()[1:3]))
            elif line.startswith("mapped "):
                mapped += 1
        process.wait(timeout=60)
        if frame_ms is None:
            raise SystemExit(f"{program} reported no first frame")
        return frame_ms, mapped, threads

def resident_by_mapping(pid):
    """kB resident per mapped file (or [heap], [anon], [stack]) of a running process."""
    rows, current = {}, None
    with open(f"/proc/{pid}/smaps") as smaps:
        for line in smaps:
            parts = line.split()
            if not parts[0].endswith(":"):
                current = parts[5] if len(parts) > 5 else "[anon]"
            elif parts[0] == "Rss:":
                rows[current] = rows.get(current, 0) + int(parts[1])
    return rows

last_mappings = {}

def resident_after(program, seconds=5.0):
    """VmRSS in MB `seconds` after exec, the program left running until then."""
    with tempfile.TemporaryDirectory() as home:
        process = subprocess.Popen([program], env=environment(home, None), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        time.sleep(seconds)
        rss = None
        with open(f"/proc/{process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1]) / 1024
        last_mappings[program] = resident_by_mapping(process.pid)
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        if rss is None:
            raise SystemExit(f"{program}: no VmRSS")
        return rss

def describe(values):
    return f"{statistics.median(values):.1f} ({min(values):.1f}–{max(values):.1f})"

# One unmeasured run of each warms the page cache, as a second start of the day would not
# need; every measured run still has a fresh home.
first_frame(app); first_frame(bare)
frames = {"app": [], "bare": []}
libraries = {"app": [], "bare": []}
threads = {"app": [], "bare": []}
for _ in range(runs):
    for name, program in programs.items():
        ms, mapped, running = first_frame(program)
        frames[name].append(ms)
        libraries[name].append(mapped)
        threads[name].append(running)
memory = {"app": [], "bare": []}
for _ in range(memory_runs):
    for name, program in programs.items():
        memory[name].append(resident_after(program))

# The comparison holds only for the same window: both open it by the same placement rule.
if len(window_sizes.get(app, ())) != 1 or window_sizes.get(app) != window_sizes.get(bare):
    raise SystemExit(f"the windows differ: app {sorted(window_sizes.get(app, ()))}, "
                     f"bare {sorted(window_sizes.get(bare, ()))}")
(width, height), = window_sizes[app]
platform = os.environ.get("QT_QPA_PLATFORM", "offscreen")
print(f"platform {platform}, window {width}x{height} for both, fresh home per run, offline; {runs} pairs for the first frame, "
      f"{memory_runs} for memory; load average {os.getloadavg()[0]:.1f} at the end")
for name in programs:
    print(f"{name:5s} first frame ms: " + " ".join(f"{v:.1f}" for v in frames[name]))
for name in programs:
    print(f"{name:5s} VmRSS at 5 s MB: " + " ".join(f"{v:.1f}" for v in memory[name]))
frame_ratio = statistics.median(frames["app"]) / statistics.median(frames["bare"])
memory_ratio = statistics.median(memory["app"]) / statistics.median(memory["bare"])
print(f"exec to first frame: app {describe(frames['app'])} ms, bare Qt window {describe(frames['bare'])} ms, "
      f"ratio {frame_ratio:.2f} (goal <= 1.5{', met' if frame_ratio <= 1.5 else ', NOT met'})")
print(f"resident memory 5 s after start: app {describe(memory['app'])} MB, bare {describe(memory['bare'])} MB, "
      f"ratio {memory_ratio:.2f} (goal <= 1.3{', met' if memory_ratio <= 1.3 else ', NOT met'})")
# Where the difference lies, from the last run of each: the mappings that hold 100 kB or
# more resident in one program than in the other.
app_rows, bare_rows = last_mappings[app], last_mappings[bare]
print("resident at 5 s by mapping, app minus bare (last run; kB):")
for name in sorted(set(app_rows) | set(bare_rows), key=lambda n: bare_rows.get(n, 0) - app_rows.get(n, 0)):
    difference = app_rows.get(name, 0) - bare_rows.get(name, 0)
    if abs(difference) >= 100:
        print(f"  {difference:+7d}  {name}")
print(f"at the first frame: shared objects mapped app {statistics.median(libraries['app']):.0f}, "
      f"bare {statistics.median(libraries['bare']):.0f}; threads app {statistics.median(threads['app']):.0f}, "
      f"bare {statistics.median(threads['bare']):.0f}")
PY
