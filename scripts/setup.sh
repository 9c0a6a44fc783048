#!/usr/bin/env bash
# Installs every system and npm dependency that the build, the demo and the tests need.
# Idempotent: a second run only checks that everything is there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake pkg-config git ca-certificates openssl
  libcurl4-openssl-dev nlohmann-json3-dev zlib1g-dev libfmt-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev libssl-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  xvfb xauth xdotool x11-utils imagemagick librsvg2-bin
  chromium tinyproxy gnuplot-nox procps jq time bsdutils curl
  clang-19 libclang-rt-19-dev
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# nodejs/npm may come from elsewhere on the machine; only install them when absent.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [[ -f $here/package.json ]]; then
  (cd "$here" && { [[ -f package-lock.json ]] && npm ci --no-audit --no-fund || npm install --no-audit --no-fund; })
fi
