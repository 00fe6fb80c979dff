#!/usr/bin/env bash
# Shared by run.sh and test.sh: installs what a fresh Debian 12 machine lacks, then configures and
# builds the project.
#   tools/setup.sh BUILD_FOLDER [--test-tools] [CMAKE_ARGUMENTS...]
# --test-tools also installs what the tests run besides the build: the desktop entry and metainfo
# validators, dpkg-shlibdeps for the package, mkfs.xfs for a disk that can clone (used as root),
# dbus-daemon for a session bus of the tests' own, and systemd-analyze to check unit files.
set -euo pipefail

build=$1
shift
packages=(g++ cmake ninja-build qt6-base-dev qt6-base-dev-tools libgl-dev libssl-dev
          fonts-dejavu-core xdg-utils)
if [ "${1:-}" = --test-tools ]; then
  shift
  packages+=(desktop-file-utils appstream dpkg-dev xfsprogs dbus-daemon systemd)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)" -B "$build" -G Ninja "$@"
cmake --build "$build" --parallel "$(nproc)"
