#!/usr/bin/env bash
# Runs the whole suite in random order on two cores, four tests per core, with GoogleTest's
# shuffle inside every test binary, and appends the seed, the result and the wall time to a
# log. Usage: scripts/shuffled_suite.sh SEED [LOG]
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVENDU_BUILD_DIR:-$here/build}"
seed="${1:?a seed}"
log="${2:-$build/shuffled_runs.md}"
out="$build/shuffled_run_$seed.log"
export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED="$seed"
start=$(date +%s)
(cd "$build" && taskset -c 0,1 ctest --schedule-random --parallel 8 --timeout 600 --output-on-failure) >"$out" 2>&1
rc=$?
wall=$(( $(date +%s) - start ))
summary=$(grep -E "tests passed|tests failed" "$out" | tail -1)
failed=$(sed -n '/The following tests FAILED/,$p' "$out" | grep -E '^\s+[0-9]+ - ' | sed 's/^\s*//' | paste -sd ';' -)
printf '| %s | %s | %s | %dm%02ds | %s |\n' "$(date '+%H:%M')" "$seed" "${summary:-rc $rc}" $((wall / 60)) $((wall % 60)) "${failed:-}" >>"$log"
exit $rc
