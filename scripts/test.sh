#!/usr/bin/env bash
# Builds both executables and runs every test: the host's unit and socket
# tests (CTest), the same once more built with sanitizers, together with the
# power-cut test built with deliberate faults, each of which it must catch;
# a minute of fuzzing, the client's logic tests (node:test + jsdom), and the
# end-to-end tests in Chromium against the real host, the host-process tests
# and the Windows executable under Wine: each of those files in a network
# namespace of its own, side by side.
#
# The sanitizer build (which also makes the fuzz target) needs nothing from
# the tests of the native build and those tests leave cores idle while they
# wait on pages and hosts, so it goes on at a lower priority beside them,
# and then its tests and the minute of fuzzing. Each stage prints its time;
# the last line names the stages that failed.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test || exit 1

jobs=$(nproc)
run_start=$EPOCHREALTIME
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

# Seconds since a time taken from $EPOCHREALTIME, to a tenth.
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }

# stage NAME COMMAND...: runs it, prints how long it took and notes the
# outcome in $results (stages in the background write there too).
stage() {
  local name=$1 start rc took
  shift
  echo "== $name"
  start=$EPOCHREALTIME
  "$@"
  rc=$?
  took=$(since "$start")
  if [ $rc = 0 ]; then
    echo "== $name: passed in $took s"
  else
    echo "== $name: FAILED (exit $rc) in $took s"
  fi
  printf '%s\t%s\t%s\n' "$rc" "$took" "$name" >>"$results/stages"
  return $rc
}

summary() {
  local failed
  failed=$(awk -F'\t' '$1 != 0 { printf "%s%s", sep, $3; sep = ", " }' "$results/stages")
  echo "== stage times (s):"
  awk -F'\t' '{ printf "   %7s  %s%s\n", $2, $3, ($1 != 0 ? "  FAILED" : "") }' "$results/stages"
  if [ -z "$failed" ]; then
    echo "== all stages passed in $(since "$run_start") s"
  else
    echo "== stages failed: $failed (run took $(since "$run_start") s)"
  fi
  [ -z "$failed" ]
}

# Each target in as many batches of files as there are jobs (see the top
# CMakeLists.txt): on two cores the heavy headers are read least often.
build() {
  cmake --preset "$1" -DSAWMILL_UNITY_BATCHES="$jobs" "${@:2}" >/dev/null && cmake --build --preset "$1" --parallel "$jobs"
}
# The same at a lower priority, beside tests that must stay responsive.
build_beside() {
  nice -n 10 cmake --preset "$1" -DSAWMILL_UNITY_BATCHES="$jobs" >/dev/null &&
    nice -n 10 cmake --build --preset "$1" --parallel "$jobs" "${@:2}"
}

# Without the programs nothing else can run: a failed build ends the run.
stage "build native" build native -DBUILD_TESTING=ON || { summary; exit 1; }
stage "build windows" build windows || { summary; exit 1; }

export SAWMILL_BIN="$PWD/build/native/TOVIN-SAWMILL"
export SAWMILL_EXE="$PWD/build/windows/TOVIN-SAWMILL.exe"
export SAWMILL_SITE="$PWD/build/native/site"

# The minute of fuzzing the change path's fuzz target from the seeds; a
# crash or a sanitizer report fails the run (the input is left in
# build/sanitize/).
fuzz() {
  local corpus rc
  corpus=$(mktemp -d)
  build/sanitize/patch_request_fuzz -max_total_time=60 -dict=tests/fuzz/patch.dict -artifact_prefix=build/sanitize/ \
    -print_final_stats=1 "$corpus" tests/fuzz/seeds
  rc=$?
  rm -rf "$corpus"
  return $rc
}

# One clang build with address and undefined-behaviour sanitizers serves
# three things: the host's tests, the power-cut test once more with the
# write path's deliberate faults switchable (each fault switched on in turn
# is caught; the output says by which cut), and the fuzz target. The fuzz
# target is built first (the host library and one file), so that the
# minute of fuzzing goes on while the tests are built and run, each keeping
# its own log and its own verdict: with many cores that minute would
# otherwise be the end of the run.
sanitized_tests() {
  scripts/isolated.sh env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1 ctest --preset sanitize --parallel "$jobs"
}
(
  stage "build fuzz target" build_beside sanitize --target patch_request_fuzz || exit 1
  (stage "fuzz" fuzz) >"$results/fuzz.log" 2>&1 &
  stage "build sanitized tests" build_beside sanitize && stage "sanitized host tests" sanitized_tests
  wait
) >"$results/sanitize.log" 2>&1 &
sanitize_chain=$!

stage "host tests" scripts/isolated.sh ctest --preset native --parallel "$jobs"
stage "client tests" node --test --test-reporter=spec --test-concurrency="$(( jobs > 1 ? jobs : 2 ))" tests/client/
stage "browser, host-process and Wine tests" scripts/test-files.sh tests/e2e/ tests/host/ tests/windows/

wait "$sanitize_chain"
cat "$results/sanitize.log"
[ -f "$results/fuzz.log" ] && cat "$results/fuzz.log"

summary
