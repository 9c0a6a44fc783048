#!/usr/bin/env bash
# Installs the system and npm dependencies. Idempotent: a second run only checks that everything
# is there.
#
#   scripts/setup.sh           # everything the build, the demo and every test need
#   scripts/setup.sh --demo    # only what the command line and the stand-in servers need
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

# The command line, the stand-in SWIS server and endpoint, and the demo's own tools.
packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates openssl lld
  libcurl4-openssl-dev nlohmann-json3-dev zlib1g-dev libfmt-dev
  libcpp-httplib-dev libssl-dev
  jq curl procps bsdutils
  nodejs npm
)
npm_flags=(--omit=dev)
if [[ ${1:-} != --demo ]]; then
  # The window, the tests (browser, window, terminal, proxy), the sanitizer and fuzzing compiler,
  # the benchmark's plot, and the Windows cross build with wine to run its tests.
  packages+=(
    libgtest-dev libgmock-dev libgtk-3-dev libwebkit2gtk-4.1-dev
    xvfb xauth xdotool x11-utils imagemagick librsvg2-bin
    chromium tinyproxy gnuplot-nox time
    clang-19 libclang-rt-19-dev
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine64 tmux
  )
  npm_flags=()
fi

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
  (cd "$here" && npm ci --no-audit --no-fund "${npm_flags[@]}")
fi
