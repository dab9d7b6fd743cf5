#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the whole test suite. Each test starts its own
# Xvfb, openbox and D-Bus session (tests/with-display.sh), so no desktop is needed.
set -euo pipefail
cd "$(dirname "$0")/.."
# The checks below need clang-format and python3, which a fresh machine lacks until this runs.
./scripts/install-deps.sh
./scripts/check-layers.py
./scripts/check-test-folders.py
./scripts/check-test-macros.py
# Formatting drift fails the run; `clang-format -i` on the files it names mends it.
find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run --Werror
# A warning in our own code fails the test build.
VELLISENT_WARNINGS_AS_ERRORS=ON ./scripts/build.sh
build_dir=${VELLISENT_BUILD_DIR:-build}
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"
# A short run of every fuzz harness, its corpus of found inputs first (clang, ASan, UBSan).
./scripts/fuzz-smoke.sh
