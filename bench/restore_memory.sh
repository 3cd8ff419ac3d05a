#!/usr/bin/env bash
# The peak memory of restoring a backup of about SIZE MiB (400 by default),
# most of it pictures inside the file, against the file's own size.
# Not part of the test suite: run it by hand.
#
#   bench/restore_memory.sh [SIZE]
set -euo pipefail
cd "$(dirname "$0")/.."
SIZE=${1:-400}
cmake --preset native >/dev/null
cmake --build --preset native -j2 --target sawmill_host >/dev/null
mkdir -p build/bench
g++ -O2 -DNDEBUG -std=c++20 -DBOOST_ASIO_NO_DEPRECATED -DBOOST_BEAST_USE_STD_STRING_VIEW -I host -I build/native/host/generated \
  bench/restore_memory.cpp build/native/host/libsawmill_host.a build/native/libsite_assets.a \
  -o build/bench/restore_memory -pthread
FILE=build/bench/backup-$SIZE.json
[ -s "$FILE" ] || build/bench/restore_memory make "$FILE" "$SIZE"
DATA=$(mktemp -d build/bench/restore-data-XXXXXX)
trap 'rm -rf "$DATA"' EXIT
echo "backup: $(( $(stat -c %s "$FILE") / 1048576 )) MiB"
/usr/bin/time -f "took %e s" build/bench/restore_memory restore "$FILE" "$DATA"
