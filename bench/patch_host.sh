#!/usr/bin/env bash
# The host's save of one sale as a change (PATCH) against the whole-document
# POST of the same change, at one month, one year and ten years of books.
# Not part of the test suite: run it by hand on a quiet machine.
#
#   bench/patch_host.sh [ROUNDS]     default 60 rounds
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-60}
cmake --preset native >/dev/null
cmake --build --preset native -j2 >/dev/null
mkdir -p build/bench
g++ -O3 -DNDEBUG -std=c++20 -DBOOST_ASIO_NO_DEPRECATED -DBOOST_BEAST_USE_STD_STRING_VIEW -I host \
  bench/patch_phases.cpp build/native/host/libsawmill_host.a build/native/libsite_assets.a \
  -o build/bench/patch_phases -pthread
for size in month year tenyears; do
  [ -s "build/bench/books-$size.json" ] || node bench/books.mjs "$size" 2026-12-15 > "build/bench/books-$size.json"
done
build/bench/patch_phases "$ROUNDS" build/bench/books-month.json build/bench/books-year.json build/bench/books-tenyears.json
