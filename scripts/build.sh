#!/usr/bin/env bash
# Installs the dependencies and builds Vellisent into ${VELLISENT_BUILD_DIR:-build}.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
build_dir=${VELLISENT_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLISENT_WARNINGS_AS_ERRORS="${VELLISENT_WARNINGS_AS_ERRORS:-OFF}"
cmake --build "$build_dir" --parallel
