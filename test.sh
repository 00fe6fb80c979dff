#!/usr/bin/env bash
# Builds Pelliwick with its tests (Debug, into build-tests/) and runs every test through CTest,
# headless, with HOME and the XDG folders in a temporary folder. PELLIWICK_WERROR=ON and
# PELLIWICK_SANITIZE=ON turn on warnings as errors and AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/tools/setup.sh" "$root/build-tests" --test-tools -DCMAKE_BUILD_TYPE=Debug \
  -DPELLIWICK_WERROR="${PELLIWICK_WERROR:-OFF}" -DPELLIWICK_SANITIZE="${PELLIWICK_SANITIZE:-OFF}"

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/state" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data"
export XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" XDG_RUNTIME_DIR="$home/runtime"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp}"

cd "$root/build-tests"
ctest --output-on-failure --timeout 300 -j "$(nproc)"
