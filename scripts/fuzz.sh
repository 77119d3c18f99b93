#!/usr/bin/env bash
# Builds one libFuzzer target under AddressSanitizer and UndefinedBehaviorSanitizer (clang,
# build-fuzz/) and runs it for SECONDS on its seed corpus:
#   scripts/fuzz.sh NAME SECONDS [libFuzzer options...]    e.g. scripts/fuzz.sh phone 60
#   scripts/fuzz.sh list                                    the target names
# The corpus grows in build-fuzz/corpus/NAME (seeded from fuzz/corpus/NAME); a crash is
# written as build-fuzz/crash-*. Parallelism follows KAVENDU_FUZZ_JOBS (default 3).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KAVENDU_FUZZ_BUILD_DIR:-$here/build-fuzz}"
if [ "${1:-}" = "list" ]; then
  for f in "$here"/fuzz/*_fuzz.cpp; do basename "$f" _fuzz.cpp; done
  exit 0
fi
if [ $# -lt 2 ]; then
  echo "usage: $0 NAME SECONDS [libFuzzer options...] | $0 list" >&2
  exit 2
fi
name="$1"; seconds="$2"; shift 2
[ -f "$here/fuzz/${name}_fuzz.cpp" ] || { echo "no fuzz target '$name' (see: $0 list)" >&2; exit 2; }
compiler="${KAVENDU_FUZZ_CXX:-$(command -v clang++-14 || command -v clang++)}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$compiler" \
    -DKAVENDU_FUZZ=ON -DKAVENDU_SANITIZE=address,undefined -DKAVENDU_BUILD_TESTS=OFF
fi
jobs="${KAVENDU_FUZZ_JOBS:-3}"
ninja -C "$build" -j"$jobs" -l 12 "fuzz_$name"
corpus="$build/corpus/$name"
mkdir -p "$corpus"
[ -d "$here/fuzz/corpus/$name" ] && cp -n "$here/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true
cd "$build"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
QT_QPA_PLATFORM=offscreen "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -detect_leaks=0 -print_final_stats=1 "$@" "$corpus"
