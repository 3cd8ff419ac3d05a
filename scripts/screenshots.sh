#!/usr/bin/env bash
# Renews the pictures of docs/owners-guide.md: builds the app and
# runs the screenshot test of the end-to-end suite against the real host, with
# the demo books, writing docs/screenshots/<page>.png at 1280 px.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
cmake --preset native -DBUILD_TESTING=ON >/dev/null
cmake --build --preset native --parallel 2
export SAWMILL_BIN="$PWD/build/native/TOVIN-SAWMILL"
export SAWMILL_SITE="$PWD/build/native/site"
export SAWMILL_SCREENSHOTS="$PWD/docs/screenshots"
exec scripts/isolated.sh node --test tests/e2e/screenshots.test.mjs
