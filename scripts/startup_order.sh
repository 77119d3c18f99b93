#!/usr/bin/env bash
# Writes src/app/startup_order.txt: the functions of the application module that a start runs,
# which the optimised link of data/app.so lays out side by side (src/app/CMakeLists.txt).
# Runs the Release program (the bench build in build-bench/, see scripts/bench.sh) under
# callgrind on a fresh, empty home, offline and offscreen, as scripts/startup_bench.sh starts
# it, for [seconds] (default 20: the program runs some 30 times slower under callgrind, and
# what follows the first frame, such as the connectivity checks, belongs to a start too),
# then lists every function of data/app.so that ran, by its symbol name, sorted.
# Run it again after the start changes (a new first page, new work before the first frame);
# names that went away are skipped by the link, new ones are only not placed.
# Usage: scripts/startup_order.sh [seconds]   (KAVENDU_BUILD_DIR names another build)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVENDU_BUILD_DIR:-$here/build-bench}"
seconds="${1:-20}"
app="$build/${KAVENDU_BUILD_TYPE:-Release}/duvevor_kavendu"
[ -x "$app" ] || { echo "missing $app: build with scripts/bench.sh (or cmake -DKAVENDU_BUILD_BENCH=ON) first" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "valgrind is needed" >&2; exit 1; }
exec python3 - "$app" "$seconds" "$here/src/app/startup_order.txt" <<'PY'
import os, re, signal, subprocess, sys, tempfile, time
app, seconds, target = sys.argv[1], float(sys.argv[2]), sys.argv[3]
with tempfile.TemporaryDirectory() as home:
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "KAVENDU_", "DBUS_"))}
    env.update(HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
               XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=home + "/run")
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    os.makedirs(home + "/run", mode=0o700)
    profile = os.path.join(home, "callgrind.out")
    process = subprocess.Popen(["valgrind", "--tool=callgrind", "--demangle=no", "--callgrind-out-file=" + profile, app],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(seconds)
    process.send_signal(signal.SIGTERM)  # callgrind writes its profile as the program ends
    process.wait(timeout=120)
    # Object and function names are written once in full, later by number: "ob=(3) path".
    objects, functions, ran = {}, {}, set()
    current_object = None
    with open(profile) as lines:
        for line in lines:
            found = re.match(r"^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if not found:
                continue
            kind, number, name = found.groups()
            table = objects if kind.endswith("ob") else functions
            if name:
                table[number] = name
            if kind == "ob":
                current_object = objects.get(number, "")
            elif kind == "fn" and current_object.endswith("/data/app.so"):
                ran.add(functions[number].split("'")[0])
names = sorted(name for name in ran if not name.startswith("0x"))
if len(names) < 100:
    raise SystemExit(f"only {len(names)} functions of app.so ran: did the program start?")
with open(target, "w") as out:
    out.write("# The functions of data/app.so that a start runs, laid out side by side by the optimised link.\n"
              "# Written by scripts/startup_order.sh; run it again when the start changes.\n")
    out.write("\n".join(names) + "\n")
print(f"{len(names)} functions written to {target}")
PY
