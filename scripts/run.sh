#!/usr/bin/env bash
# Builds the native host and starts it in run mode. The host prints nothing,
# so this script says where the app is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
cmake --preset native -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset native --parallel
base=${LOCALAPPDATA:-${XDG_CONFIG_HOME:-$HOME/.config}}
echo "Serving the app at http://127.0.0.1:28741/ (open it in a browser if no window opens)."
echo "The books are kept in $base/Quillvane/VadIdev. Ctrl+C stops the server."
exec build/native/TOVIN-SAWMILL --run
