#!/usr/bin/env bash
# Builds both executables and runs every test: the host's unit and socket
# tests (CTest), the client's logic tests (node:test + jsdom), the end-to-end
# tests in Chromium against the real host, and the Windows executable under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test

jobs=$(nproc)
cmake --preset native -DBUILD_TESTING=ON >/dev/null
cmake --build --preset native --parallel "$jobs"
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$jobs"

export SAWMILL_BIN="$PWD/build/native/TOVIN-SAWMILL"
export SAWMILL_EXE="$PWD/build/windows/TOVIN-SAWMILL.exe"
export SAWMILL_SITE="$PWD/build/native/site"

status=0
run() { echo "== $*"; "$@" || status=1; }

run scripts/isolated.sh ctest --preset native --parallel "$jobs"
# The client's logic tests share nothing and run side by side; the end-to-end,
# crash and Wine tests share the host's fixed port and run one file at a time.
run node --test --test-concurrency="$(( jobs > 1 ? jobs : 2 ))" tests/client/
run scripts/isolated.sh node --test --test-concurrency=1 tests/e2e/ tests/host/ tests/windows/
exit $status
