#!/usr/bin/env bash
# Exec-to-first-frame of the program against a bare Qt Widgets window built the same way
# (the Release build in build-bench/, see scripts/bench.sh). Each run starts on a fresh,
# empty home (first start: no store, no settings), offline (no backend URL), on the
# offscreen platform unless QT_QPA_PLATFORM says otherwise. Prints every run, the medians
# and their ratio. Usage: scripts/startup_bench.sh [runs]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVENDU_BUILD_DIR:-$here/build-bench}"
runs="${1:-15}"
app="$build/Release/duvevor_kavendu"
bare="$build/bench/startup/bare_window"
for f in "$app" "$bare"; do
  [ -x "$f" ] || { echo "missing $f: build with scripts/bench.sh (or cmake -DKAVENDU_BUILD_BENCH=ON) first" >&2; exit 1; }
done
exec python3 - "$app" "$bare" "$runs" <<'PY'
import os, statistics, subprocess, sys, tempfile, time
app, bare, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])

def once(program):
    with tempfile.TemporaryDirectory() as home:
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "KAVENDU_", "DBUS_"))}
        env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                   XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home + "/run",
                   KAVENDU_FIRST_FRAME_REPORT="1")
        os.makedirs(home + "/run", mode=0o700)
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
        start = time.monotonic_ns()
        out = subprocess.run([program], env=env, capture_output=True, text=True, timeout=60).stdout
        for line in out.splitlines():
            if line.startswith("first-frame-ns "):
                return (int(line.split()[1]) - start) / 1e6
        raise SystemExit(f"{program} reported no first frame:\n{out}")

# One unmeasured run of each warms the page cache, as a second start of the day would not
# need; every measured run still has a fresh home.
once(app); once(bare)
results = {"app": [], "bare": []}
for _ in range(runs):
    results["app"].append(once(app))
    results["bare"].append(once(bare))
platform = os.environ.get("QT_QPA_PLATFORM", "offscreen")
for name, values in results.items():
    print(f"{name:5s} ms: " + " ".join(f"{v:.1f}" for v in values))
ma, mb = statistics.median(results["app"]), statistics.median(results["bare"])
print(f"platform {platform}, {runs} runs each, fresh home per run, offline")
print(f"median exec-to-first-frame: app {ma:.1f} ms, bare Qt window {mb:.1f} ms, ratio {ma / mb:.2f}")
PY
