#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, skipping what
# is already there. Safe to run again.
#   scripts/setup.sh run    only what building and running the native app needs
#   scripts/setup.sh test   everything (default)
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-test}
run_pkgs=(cmake g++ make libboost-dev nlohmann-json3-dev esbuild)
test_pkgs=(
  googletest libgtest-dev
  clang libfuzzer-14-dev
  g++-mingw-w64-x86-64-posix wine64
  chromium fonts-noto-core fonts-noto-color-emoji
  nginx-light wrk xdg-utils iproute2 util-linux
  poppler-utils
)
pkgs=("${run_pkgs[@]}")
[ "$what" = run ] || pkgs+=("${test_pkgs[@]}")
# The machine may bring its own Node.js; Debian's is the fallback.
[ "$what" = run ] || command -v npm >/dev/null || pkgs+=(nodejs npm)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$what" != run ]; then
  # npm ci whenever the lock file changed since the last install.
  stamp=node_modules/.lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
    npm ci --no-audit --no-fund
    cp package-lock.json "$stamp"
  fi
fi
