#!/usr/bin/env bash
# Builds the benchmarks in release mode (build-bench/) and runs them all.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
KAVENDU_BUILD_DIR="$here/build-bench" "$here/scripts/build.sh" -DCMAKE_BUILD_TYPE=Release -DKAVENDU_BUILD_TESTS=ON -DKAVENDU_BUILD_BENCH=ON
for b in "$here"/build-bench/bench/bench_*; do
  [ -x "$b" ] && QT_QPA_PLATFORM=offscreen "$b" "$@"
done
