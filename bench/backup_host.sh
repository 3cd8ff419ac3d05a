#!/usr/bin/env bash
# A backup of ten years of books with 400 pictures: the time to write and
# verify it, and how long a save waits while one is written.
# Not part of the test suite: run it by hand on a quiet machine.
#
#   bench/backup_host.sh [ROUNDS] [WORK_FOLDER] [BACKUP_FOLDER]
#   default 5 rounds, build/bench/backup-work, a folder in it
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-5}
WORK=${2:-build/bench/backup-work}
cmake --preset native >/dev/null
cmake --build --preset native -j2 --target sawmill_host >/dev/null
mkdir -p build/bench
g++ -O3 -DNDEBUG -std=c++20 -DBOOST_ASIO_NO_DEPRECATED -DBOOST_BEAST_USE_STD_STRING_VIEW -I host \
  bench/backup_phases.cpp build/native/host/libsawmill_host.a build/native/libsite_assets.a \
  -o build/bench/backup_phases -pthread
[ -s build/bench/books-tenyears.json ] || node bench/books.mjs tenyears 2026-12-15 > build/bench/books-tenyears.json
build/bench/backup_phases "$ROUNDS" build/bench/books-tenyears.json "$WORK" ${3:+"$3"}
