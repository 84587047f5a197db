#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address and UB sanitizers) in build-fuzz and runs each
# for SECONDS (300 by default) on its seeds, one after another:
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# An input that crashes, hangs, runs out of memory or leaks is kept under
# fuzz/regressions/TARGET/, which tst_fuzzregressions replays in every test build. Each
# target's last figures are printed (executions, exec/s, cov, ft, corpus); its whole log
# and the corpus it grew stay in build-fuzz/fuzz-work/TARGET/. Exits 1 when anything was found.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(replies ascii unstuff px30bin vr40file vlmctl)
build=build-fuzz
jobs=$(nproc 2>/dev/null || echo 2)

CXX=${CXX:-clang++} cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVLM_FUZZ=ON >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

# The .bin loader reads a file for each input: in memory it runs some twenty times faster.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm

found=0
printf '%-9s %10s %7s %6s %7s %7s  %s\n' target runs exec/s cov ft corpus found
for t in "${targets[@]}"; do
  work="$build/fuzz-work/$t"
  mkdir -p "$work/corpus" "$work/artifacts" "fuzz/regressions/$t"
  rm -f "$work/artifacts"/*
  opts=()
  [ -f "fuzz/$t.dict" ] && opts=(-dict="fuzz/$t.dict")
  # Room for a group of 255 points (the seeds stay small).
  [ "$t" = px30bin ] && opts+=(-max_len=22000)
  # New inputs go to the work corpus; the seeds and regressions in the tree are only read.
  status=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "${opts[@]}" "$work/corpus" "fuzz/corpus/$t" "fuzz/regressions/$t" \
    >"$work/log" 2>&1 || status=$?
  kept=()
  for a in "$work/artifacts"/crash-* "$work/artifacts"/timeout-* "$work/artifacts"/oom-* "$work/artifacts"/leak-*; do
    [ -e "$a" ] || continue
    cp "$a" "fuzz/regressions/$t/"
    kept+=("fuzz/regressions/$t/$(basename "$a")")
  done
  last=$(grep -E '^#[0-9]+' "$work/log" | tail -1 || true)
  field() { sed -n "s/.*$1: *\([0-9]*\).*/\1/p" <<<"$last"; }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log")
  printf '%-9s %10s %7s %6s %7s %7s  %s\n' "$t" "${runs:-?}" "${rate:-?}" "$(field cov)" "$(field ft)" \
    "$(field corp | head -1)" "${#kept[@]}"
  if [ ${#kept[@]} -gt 0 ] || [ "$status" -ne 0 ]; then
    found=1
    echo "  $t failed (exit $status); log: $work/log"
    for k in "${kept[@]}"; do echo "  kept as a regression: $k"; done
    grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz: |.*runtime error)' "$work/log" | head -5 | sed 's/^/  /' || true
  fi
done
exit $found
