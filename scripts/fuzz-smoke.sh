#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer, UndefinedBehaviorSanitizer) into
# ${VELLISENT_FUZZ_BUILD_DIR:-build-fuzz} and gives every harness a short run side by side:
# first the inputs found so far (fuzz/corpus/<harness>, kept as regression cases and never
# written to), then new inputs for ${VELLISENT_FUZZ_SECONDS:-15} seconds. A crash, a leak, an
# input slower than 10 s, more than 2 GB resident or one allocation over the harness's cap
# fails the step; the log of a failing harness is printed.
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
declare -A malloc_limit=([clipboard-parser]=512)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
pids=()
names=()
for corpus in fuzz/corpus/*/; do
  harness=$(basename "$corpus")
  mkdir -p "$work/$harness/new"
  # New inputs go to the scratch folder (the first one named); artifacts there too.
  "$build_dir/fuzz/fuzz-$harness" "$work/$harness/new" "$corpus" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -malloc_limit_mb="${malloc_limit[$harness]:-2048}" \
    -artifact_prefix="$work/$harness/" -print_final_stats=1 \
    >"$work/$harness/log" 2>&1 &
  pids+=($!)
  names+=("$harness")
done

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/${names[$i]}/log" | grep -o '[0-9]*$' || true)
    echo "fuzz ${names[$i]}: ok (${runs:-?} inputs)"
  else
    failed=1
    echo "fuzz ${names[$i]}: FAILED"
    tail -n 60 "$work/${names[$i]}/log"
    ls "$work/${names[$i]}" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' || true
  fi
done
exit "$failed"
