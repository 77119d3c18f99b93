#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite through CTest.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh" -DKAVENDU_BUILD_TESTS=ON
cd "$here/build"
# Many tests spend most of their time waiting on timers and replies, so two run per core.
ctest --output-on-failure --parallel "$(( $(nproc) * 2 ))" --timeout 600
