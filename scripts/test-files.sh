#!/usr/bin/env bash
# Runs node:test files side by side, each in a network namespace of its own
# (scripts/isolated.sh), so every file has the host's fixed port 28741 to
# itself: as many files at once as there are cores, at least two
# (SAWMILL_TEST_FILES_AT_ONCE overrides). Each file's output is kept apart
# and printed whole when the file ends; the last lines name the files that
# failed. Exits non-zero when any file failed.
#   scripts/test-files.sh tests/e2e/ tests/host/crash.test.mjs ...
# A folder stands for its *.test.mjs files.
set -uo pipefail
cd "$(dirname "$0")/.."

cores=$(nproc)
at_once=${SAWMILL_TEST_FILES_AT_ONCE:-$(( cores > 2 ? cores : 2 ))}

# Without private namespaces every file would meet the others on the one
# port: then they run one at a time (isolated.sh says why).
if ! { [ "$(id -u)" = 0 ] && unshare --net true 2>/dev/null; } && ! unshare --map-root-user --net true 2>/dev/null; then
  at_once=1
fi

files=()
for arg in "$@"; do
  if [ -d "$arg" ]; then
    for f in "${arg%/}"/*.test.mjs; do [ -e "$f" ] && files+=("$f"); done
  else
    files+=("$arg")
  fi
done
[ ${#files[@]} -gt 0 ] || { echo "test-files.sh: no test files given" >&2; exit 2; }

# Longest first, so that the last file to start is a short one: the Wine
# test, then by size (a fair stand-in for how long a file runs).
mapfile -t files < <(for f in "${files[@]}"; do
  case $f in */windows/*) rank=9999999 ;; *) rank=$(stat -c %s "$f") ;; esac
  printf '%s\t%s\n' "$rank" "$f"
done | sort -rn -k1,1 | cut -f2)

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One file: its output into its own log, then printed in one piece under a
# lock so that files ending together do not interleave.
one() {
  local i=$1 f=$2 start rc
  start=$(date +%s)
  scripts/isolated.sh node --test --test-reporter=spec "$f" >"$out/$i.log" 2>&1
  rc=$?
  echo "$rc" >"$out/$i.rc"
  local verdict=passed
  [ "$rc" = 0 ] || verdict="FAILED (exit $rc)"
  {
    flock 9
    echo "--- $f: $verdict in $(( $(date +%s) - start )) s"
    cat "$out/$i.log"
  } 9>"$out/print.lock"
}

i=0
for f in "${files[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do wait -n; done
  one "$i" "$f" &
  i=$((i + 1))
done
wait

failed=()
for i in "${!files[@]}"; do
  [ "$(cat "$out/$i.rc" 2>/dev/null)" = 0 ] || failed+=("${files[$i]}")
done
if [ ${#failed[@]} -eq 0 ]; then
  echo "--- all ${#files[@]} files passed ($at_once at a time)"
  exit 0
fi
echo "--- ${#failed[@]} of ${#files[@]} files failed: ${failed[*]}"
exit 1
