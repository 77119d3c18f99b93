#!/usr/bin/env bash
# Configures and builds into build/ (Debug layout: build/Debug/duvevor_kavendu, build/Debug/data/app.so).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVENDU_BUILD_DIR:-$here/build}"
generator=()
command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)
cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Debug "$@"
cmake --build "$build" --parallel "$(nproc)"
