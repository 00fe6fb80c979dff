#!/usr/bin/env bash
# Builds Pelliwick (Release, into build/) and starts it. The test build lives in build-tests/, so
# running this and ./test.sh in turn rebuilds only what changed.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/setup.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release -DPELLIWICK_BUILD_TESTS=OFF \
  -DPELLIWICK_SANITIZE=OFF -DPELLIWICK_WERROR=OFF
exec "$root/build/bin/pelliwick" "$@"
