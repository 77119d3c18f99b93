#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite through CTest.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh" -DKAVENDU_BUILD_TESTS=ON
cd "$here/build"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
