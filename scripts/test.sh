#!/usr/bin/env bash
# Builds both executables and runs every test: the host's unit and socket
# tests (CTest, and once more built with sanitizers; the power-cut test
# once more with deliberate faults, each of which it must catch), a minute of fuzzing, the client's logic tests (node:test + jsdom), the end-to-end
# tests in Chromium against the real host, and the Windows executable under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

jobs=$(nproc)
cmake --preset native -DBUILD_TESTING=ON >/dev/null
cmake --build --preset native --parallel "$jobs"
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$jobs"
# The host's tests once more with address and undefined-behaviour sanitizers.
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize --parallel "$jobs"
# A test-only build whose write path has deliberate faults to switch on:
# the power-cut test must catch each of them.
cmake --preset faults >/dev/null
cmake --build --preset faults --parallel "$jobs"
# The fuzz target of the change path (clang with libFuzzer and sanitizers).
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --parallel "$jobs"

export SAWMILL_BIN="$PWD/build/native/TOVIN-SAWMILL"
export SAWMILL_EXE="$PWD/build/windows/TOVIN-SAWMILL.exe"
export SAWMILL_SITE="$PWD/build/native/site"

status=0
run() { echo "== $*"; "$@" || status=1; }

run scripts/isolated.sh ctest --preset native --parallel "$jobs"
run scripts/isolated.sh env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build/sanitize/host_tests --gtest_brief=1
# Power cuts with each deliberate fault switched on in turn: each is caught
# (the output says by which cut).
run build/faults/host_tests --gtest_filter='PowerCut.*' --gtest_brief=1
# A minute of fuzzing the change path from the seeds; a crash or a
# sanitizer report fails the run (the input is left in build/fuzz/).
fuzz_corpus=$(mktemp -d)
run build/fuzz/patch_request_fuzz -max_total_time=60 -dict=tests/fuzz/patch.dict -artifact_prefix=build/fuzz/ \
  -print_final_stats=1 "$fuzz_corpus" tests/fuzz/seeds
rm -rf "$fuzz_corpus"
# The client's logic tests share nothing and run side by side; the end-to-end,
# crash and Wine tests share the host's fixed port and run one file at a time.
run node --test --test-concurrency="$(( jobs > 1 ? jobs : 2 ))" tests/client/
run scripts/isolated.sh node --test --test-concurrency=1 tests/e2e/ tests/host/ tests/windows/
exit $status
