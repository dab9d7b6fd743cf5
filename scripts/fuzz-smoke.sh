#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer, UndefinedBehaviorSanitizer) into
# ${VELLISENT_FUZZ_BUILD_DIR:-build-fuzz} and gives every harness a short run side by side:
# first the inputs found so far (fuzz/corpus/<harness>, kept as regression cases and never
# written to), then new inputs for ${VELLISENT_FUZZ_SECONDS:-15} seconds. A crash, a leak, an
# input slower than 10 s, more than 2 GB resident or one allocation over the harness's cap
# among the found inputs fails the step; the log of a failing harness is printed.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${VELLISENT_FUZZ_BUILD_DIR:-build-fuzz}
seconds=${VELLISENT_FUZZ_SECONDS:-15}

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DVELLISENT_BUILD_FUZZERS=ON \
  -DVELLISENT_BUILD_TESTS=OFF -DVELLISENT_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build_dir" --target fuzzers --parallel

# One allocation may take at most this many MB. The clipboard parser's only large allocation
# is the pixel buffer of a picture within its limits, which the bounded picture decoder
# (BoundedImageReader::kMaxPixels, four bytes a pixel) bounds; anything larger is a fault.
# The picture decoder's likewise (the renderer's BoundedImageReader).
declare -A malloc_limit=([clipboard-parser]=512 [picture]=512)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Runs one harness over its arguments in the background; its log and artifacts go to the
# harness's scratch folder under the phase's name.
start_harness() {
  local phase=$1 harness=$2
  shift 2
  mkdir -p "$work/$phase/$harness"
  "$build_dir/fuzz/fuzz-$harness" "$@" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb="${malloc_limit[$harness]:-2048}" \
    -artifact_prefix="$work/$phase/$harness/" -print_final_stats=1 \
    >"$work/$phase/$harness/log" 2>&1 &
  pids+=($!)
  names+=("$harness")
}

# Waits for the phase's harnesses; prints each outcome and returns 1 when one failed.
wait_phase() {
  local phase=$1 failed=0 i runs
  for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then
      runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$phase/${names[$i]}/log" | grep -o '[0-9]*$' || true)
      echo "fuzz $phase ${names[$i]}: ok (${runs:-?} inputs)"
    else
      failed=1
      echo "fuzz $phase ${names[$i]}: FAILED"
      tail -n 60 "$work/$phase/${names[$i]}/log"
      if [ "$phase" = explore ]; then
        # A new find is kept where it outlives the scratch folder, to be added to the corpus.
        mkdir -p "$build_dir/found/${names[$i]}"
        find "$work/$phase/${names[$i]}" -maxdepth 1 -type f ! -name log \
          -exec cp {} "$build_dir/found/${names[$i]}/" \;
        echo "  kept in $build_dir/found/${names[$i]}/"
      fi
    fi
  done
  pids=()
  names=()
  return "$failed"
}

# Every input found so far must pass: a regression there fails the step.
pids=()
names=()
for corpus in fuzz/corpus/*/; do
  start_harness replay "$(basename "$corpus")" -runs=0 "$corpus"
done
replay_failed=0
wait_phase replay || replay_failed=1

# Then new inputs, into a scratch folder. What a few seconds of random search turns up is
# reported and kept but fails the step only with VELLISENT_FUZZ_STRICT=1, so that the test
# command's verdict does not hang on the luck of one run.
for corpus in fuzz/corpus/*/; do
  harness=$(basename "$corpus")
  mkdir -p "$work/new/$harness"
  start_harness explore "$harness" "$work/new/$harness" "$corpus" -max_total_time="$seconds"
done
explore_failed=0
wait_phase explore || explore_failed=1
if [ "$explore_failed" -eq 1 ] && [ "${VELLISENT_FUZZ_STRICT:-0}" != 1 ]; then
  echo "fuzz: the search found new failing inputs (above); they do not fail this run"
  explore_failed=0
fi
[ "$replay_failed" -eq 0 ] && [ "$explore_failed" -eq 0 ]
