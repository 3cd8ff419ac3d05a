#!/usr/bin/env bash
# Builds both executables and runs every test: the host's unit and socket
# tests (CTest), the same once more built with sanitizers, together with the
# power-cut test built with deliberate faults, each of which it must catch;
# a minute of fuzzing, the client's logic tests (node:test + jsdom), and the
# end-to-end tests in Chromium against the real host, the host-process tests
# and the Windows executable under Wine: each of those files in a network
# namespace of its own, side by side, with the fuzzing beside them.
# Each stage prints its time; the last line names the stages that failed.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test || exit 1

jobs=$(nproc)
failed=()
run_start=$(date +%s)

# Seconds since a time taken from $EPOCHREALTIME, to a tenth.
since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }

# stage NAME COMMAND...: runs it, prints how long it took, notes a failure.
stage() {
  local name=$1 start rc
  shift
  echo "== $name"
  start=$EPOCHREALTIME
  "$@"
  rc=$?
  local took
  took=$(since "$start")
  if [ $rc = 0 ]; then
    echo "== $name: passed in $took s"
  else
    echo "== $name: FAILED (exit $rc) in $took s"
    failed+=("$name")
  fi
  return $rc
}

summary() {
  local total=$(( $(date +%s) - run_start ))
  if [ ${#failed[@]} -eq 0 ]; then
    echo "== all stages passed in $total s"
  else
    echo "== stages failed: ${failed[*]} (run took $total s)"
  fi
}

build() { cmake --preset "$1" "${@:2}" >/dev/null && cmake --build --preset "$1" --parallel "$jobs"; }

# Without the programs nothing else can run: a failed build ends the run.
stage "build native" build native -DBUILD_TESTING=ON || { summary; exit 1; }
stage "build windows" build windows || { summary; exit 1; }
# The host's tests with address and undefined-behaviour sanitizers, and in
# the same build the power-cut test once more with the write path's
# deliberate faults switchable.
stage "build sanitize" build sanitize || { summary; exit 1; }
# The fuzz target of the change path (clang with libFuzzer and sanitizers).
stage "build fuzz" build fuzz || { summary; exit 1; }

export SAWMILL_BIN="$PWD/build/native/TOVIN-SAWMILL"
export SAWMILL_EXE="$PWD/build/windows/TOVIN-SAWMILL.exe"
export SAWMILL_SITE="$PWD/build/native/site"

stage "host tests" scripts/isolated.sh ctest --preset native --parallel "$jobs"
# Each deliberate fault switched on in turn is caught (the output says by
# which cut).
stage "sanitized host tests" scripts/isolated.sh env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  UBSAN_OPTIONS=print_stacktrace=1 ctest --preset sanitize --parallel "$jobs"
stage "client tests" node --test --test-reporter=spec --test-concurrency="$(( jobs > 1 ? jobs : 2 ))" tests/client/

# A minute of fuzzing the change path from the seeds, beside the browser
# stage; a crash or a sanitizer report fails the run (the input is left in
# build/fuzz/). Its output is printed after the browser stage's.
fuzz_corpus=$(mktemp -d)
fuzz_log=$(mktemp)
fuzz() {
  build/fuzz/patch_request_fuzz -max_total_time=60 -dict=tests/fuzz/patch.dict -artifact_prefix=build/fuzz/ \
    -print_final_stats=1 "$fuzz_corpus" tests/fuzz/seeds
}
fuzz_start=$EPOCHREALTIME
fuzz >"$fuzz_log" 2>&1 &
fuzz_pid=$!
stage "browser, host-process and Wine tests" scripts/test-files.sh tests/e2e/ tests/host/ tests/windows/
wait "$fuzz_pid"
fuzz_rc=$?
cat "$fuzz_log"
fuzz_took=$(since "$fuzz_start")
if [ $fuzz_rc = 0 ]; then
  echo "== fuzz: passed in $fuzz_took s (beside the browser stage)"
else
  echo "== fuzz: FAILED (exit $fuzz_rc) in $fuzz_took s (beside the browser stage)"
  failed+=(fuzz)
fi
rm -rf "$fuzz_corpus" "$fuzz_log"

summary
[ ${#failed[@]} -eq 0 ]
