#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kavendu (offline local-only mode unless
# KAVENDU_SUPABASE_URL and KAVENDU_SUPABASE_ANON_KEY are set).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/build.sh" -DKAVENDU_BUILD_TESTS=OFF
app="$here/build/Debug/duvevor_kavendu"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under a virtual X server (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$app" "$@"
fi
exec "$app" "$@"
