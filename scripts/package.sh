#!/usr/bin/env bash
# Builds the packages a user downloads into build-package/ (or $PACKAGE_DIR):
#   orvella-solarwinds-setup_<version>_amd64.deb                 the Debian package
#   orvella-solarwinds-setup-<version>-windows-x86_64.zip        the Windows executable
# <version> is project()'s VERSION in CMakeLists.txt; the packaged program prints it for --version.
#
#   scripts/package.sh              # both
#   scripts/package.sh deb          # one of them: deb or zip
#
# Each is built in a tree of its own (build-package/linux, build-package/windows), no tests, with
# ccache when it is installed, and of the build type of the test command's tree for that system:
# RelWithDebInfo for the Debian package (-O2, the optimisation Debian builds its own packages with;
# CPack strips the line tables), Release for the Windows zip (as scripts/windows.sh builds). So the
# test command packs from its own trees, build/ and build-win/ (LINUX_TREE and WINDOWS_TREE name
# the trees to package from), packages made the same way, and there they cost one compile of the
# entry point each. It runs scripts/setup.sh first, unless SETUP=off (the test command has set up
# already, and a second `npm ci` would make its trees gather the installer page again).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${PACKAGE_DIR:-$here/build-package}
kinds=("$@")
((${#kinds[@]})) || kinds=(deb zip)
[[ ${SETUP:-on} == off ]] || "$here/scripts/setup.sh"

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# package TREE KIND CONFIGURE-ARGUMENTS...: configures TREE for packages, builds what the package
# holds and moves the package made by cpack into $out.
package() {
  local tree=$1 kind=$2; shift 2
  if [[ -f $tree/CMakeCache.txt ]]; then
    # A tree of the test command: keep its configuration, add the packages.
    cmake -S "$here" -B "$tree" -DORVELLA_PACKAGE=ON >/dev/null
  else
    cmake -S "$here" -B "$tree" -DORVELLA_TESTS=OFF -DORVELLA_PACKAGE=ON "${launcher[@]}" "$@" \
      >/dev/null
  fi
  tree=$(cd "$tree" && pwd)
  nice -n 10 cmake --build "$tree" --target orvella_package -j"${JOBS:-$(nproc)}"
  rm -rf "$tree/cpack"
  (cd "$tree" && cpack -B "$tree/cpack" >/dev/null)
  local made
  made=$(find "$tree/cpack" -maxdepth 1 -name "*.$kind")
  [[ -n $made && $(wc -l <<<"$made") == 1 ]] || { echo "cpack made no single .$kind" >&2; return 1; }
  mkdir -p "$out"
  mv -f "$made" "$out/"
  echo "$out/$(basename "$made")"
}

for kind in "${kinds[@]}"; do
  case $kind in
    deb) package "${LINUX_TREE:-$out/linux}" deb -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
    zip) package "${WINDOWS_TREE:-$out/windows}" zip -DCMAKE_BUILD_TYPE=Release \
           -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" ;;
    *) echo "usage: scripts/package.sh [deb] [zip]" >&2; exit 2 ;;
  esac
done
