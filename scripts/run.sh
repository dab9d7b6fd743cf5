#!/usr/bin/env bash
# Installs the dependencies, builds, and starts Vellisent on the current X11 desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/build.sh
build_dir=${VELLISENT_BUILD_DIR:-build}
export QT_QPA_PLATFORM=xcb
exec "$build_dir/src/vellisent" "$@"
