#!/usr/bin/env bash
# Installs every Debian package Tavro builds, tests or runs with. Idempotent:
# only missing packages are installed, and the package lists are refreshed once
# when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang clang-format git
  libgtest-dev libgmock-dev libbenchmark-dev
  libbullet-dev libglm-dev libenet-dev libmsgpack-cxx-dev nlohmann-json3-dev
  libcpp-httplib-dev libboost-dev libsqlite3-dev libpqxx-dev libsodium-dev libopus-dev libutf8proc-dev
  libspdlog-dev libfmt-dev libcli11-dev libstb-dev
  postgresql
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: missing ${missing[*]} and neither root nor sudo is available" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
