#!/usr/bin/env bash
# Builds the native host and starts it in run mode. The host prints nothing,
# so this script says where the app is.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
cmake --preset native -DBUILD_TESTING=OFF >/dev/null
cmake --build --preset native --parallel
echo "Serving the app at http://127.0.0.1:28741/ (data in \${LOCALAPPDATA:-\${XDG_CONFIG_HOME:-~/.config}}/Quillvane/VadIdev). Ctrl+C stops it."
exec build/native/TOVIN-SAWMILL --run
