#!/usr/bin/env bash
# Builds Pelliwick and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/setup.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLIWICK_SANITIZE=OFF
exec "$root/build/bin/pelliwick" "$@"
