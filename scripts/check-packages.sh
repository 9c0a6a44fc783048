#!/usr/bin/env bash
# Checks the packages that scripts/package.sh made (in build-package/ or $PACKAGE_DIR) the way a
# user gets them:
# - the Debian package: installed with apt, the installed program's --version (the version in the
#   package's name) and `status --help`, its window opened (on Xvfb), the libraries of the program
#   and of its window module all found and declared as dependencies, a manual page with every
#   command and its ENVIRONMENT, EXIT STATUS and FILES sections, a copyright file in Debian's
#   machine-readable format naming every work whose notice it carries; then removed again,
#   together with whatever apt
#   brought for it, so that the machine's packages are as they were. Needs root.
# - the Windows zip: unpacked into a temporary folder, its files listed, and the executable's
#   --version run once under wine, in a wine prefix of its own that is deleted afterwards.
#
#   scripts/check-packages.sh            # both
#   scripts/check-packages.sh deb        # one of them: deb or zip
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
dir=${PACKAGE_DIR:-$here/build-package}
name=orvella-solarwinds-setup
kinds=("$@")
((${#kinds[@]})) || kinds=(deb zip)

fail() { echo "check-packages: $*" >&2; exit 1; }

# What is to be undone however the check ends: the processes it started, the installed package
# (with the list of packages installed before it), the log its program wrote, the wine prefix and
# the temporary folder.
tmp=$(mktemp -d)
started=()
packages_before=""
made_log=""
clean_up() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [[ -z $packages_before ]] || remove_deb
  [[ -z $made_log ]] || rm -f "$made_log"
  if [[ -d $tmp/wine ]]; then
    WINEPREFIX="$tmp/wine" "$(command -v wineserver || echo /usr/lib/wine/wineserver64)" -k \
      2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap clean_up EXIT

# the_package PATTERN: the one file of $dir matching PATTERN.
the_package() {
  local found=()
  for f in "$dir"/$1; do [[ -e $f ]] && found+=("$f"); done
  ((${#found[@]} == 1)) || fail "expected one $1 in $dir, found ${#found[@]} (run scripts/package.sh)"
  echo "${found[0]}"
}

installed_packages() {
  dpkg-query -W -f='${Package}:${Architecture} ${db:Status-Status}\n' | awk '$2 == "installed" {print $1}' | sort
}

check_deb() {
  local deb version
  deb=$(the_package "${name}_*_amd64.deb")
  version=${deb##*/"${name}"_}
  version=${version%_amd64.deb}
  [[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "$deb: control file's version differs from its name"
  ((EUID == 0)) || fail "installing $deb needs root"
  if dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null | grep -qx installed; then
    fail "$name is installed on this machine already; remove it before the check"
  fi

  local files=()
  mapfile -t files < <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {sub(/^\./, "", $6); print $6}')
  packages_before=$(installed_packages)
  echo "installing $deb"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$tmp/apt.log" 2>&1 ||
    fail "apt-get install failed: $(cat "$tmp/apt.log")"

  local program=/usr/bin/$name
  [[ $("$program" --version </dev/null) == "$version" ]] || fail "installed --version does not print $version"
  local help
  help=$("$program" status --help </dev/null)
  grep -qx "  $name status \[flags\]" <<<"$help" || fail "installed status --help shows no usage line:
$help"
  grep -qx "Flags:" <<<"$help" || fail "installed status --help lists no options"

  local module=/usr/lib/$name/orvella-window-gtk.so
  [[ -f $module ]] || fail "the window module is not at $module"
  # Started from the desktop, the installed program finds its window module and opens its window.
  command -v Xvfb >/dev/null || fail "Xvfb is needed for the window's check (run scripts/setup.sh)"
  command -v xdotool >/dev/null || fail "xdotool is needed for the window's check"
  Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$tmp/display" >/dev/null 2>&1 &
  started+=($!)
  for _ in $(seq 100); do [[ -s $tmp/display ]] && break; sleep 0.1; done
  [[ -s $tmp/display ]] || fail "Xvfb did not start"
  local display
  display=":$(<"$tmp/display")"
  DISPLAY=$display "$program" </dev/null >"$tmp/window.log" 2>&1 &
  local window=$!
  started+=("$window")
  for _ in $(seq 600); do
    DISPLAY=$display xdotool search --name "^Orvella SolarWinds Installer$" >/dev/null 2>&1 && break
    kill -0 "$window" 2>/dev/null || fail "the installed program opened no window: $(cat "$tmp/window.log")"
    sleep 0.1
  done
  DISPLAY=$display xdotool search --name "^Orvella SolarWinds Installer$" >/dev/null 2>&1 ||
    fail "the installed program opened no window within a minute"
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  started=()

  # Every library the program and the module load themselves is found, and belongs to a package
  # the .deb depends on: what apt brings on a machine without the build's -dev packages.
  local depends library path owner
  depends=$(dpkg-deb -f "$deb" Depends | tr ',|' '\n' | sed 's/(.*//; s/ //g')
  for library in $(objdump -p "$program" "$module" | awk '$1 == "NEEDED" {print $2}' | sort -u); do
    path=$(ldd "$program" "$module" | awk -v so="$library" '$1 == so && !seen++ {print $3}')
    [[ -f $path ]] || fail "$library, needed by the package, is not found"
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null || true)
    owner=${owner%%:*}
    grep -qx "$owner" <<<"$depends" || fail "$library comes from '$owner', which the package does not depend on"
  done

  # Every command of the root's help has its section in the manual page.
  local commands sections
  commands=$("$program" --help </dev/null | sed -n '/^Available Commands:/,/^$/s/^  \([a-z]*\) .*/\1/p' |
    grep -vx help | sort)
  sections=$(zcat "/usr/share/man/man1/$name.1.gz" | sed -n 's/^\.SS //p' | sort)
  [[ -n $commands && $commands == "$sections" ]] || fail "manual page sections [$sections] differ from commands [$commands]"
  # And the sections made from the README's tables.
  local section
  for section in ENVIRONMENT "EXIT STATUS" FILES; do
    zcat "/usr/share/man/man1/$name.1.gz" | grep -qx "\.SH $section" ||
      fail "the manual page has no $section section"
  done
  check_copyright "/usr/share/doc/$name/copyright" "/usr/share/doc/$name/licenses"
  echo "installed $name $version: --version, status --help, window, libraries, manual page and copyright file as expected"

  # Run by root, the program logs beside itself in /usr/bin; the purge takes that log along.
  [[ ! -e $program.log ]] || fail "$program.log exists already; remove it before the check"
  made_log=$program.log
  "$program" status -d https://127.0.0.1:1 -u check -p check </dev/null >/dev/null 2>&1 || true
  [[ -f $program.log ]] || fail "a failed status run left no log at $program.log"

  local before=$packages_before
  remove_deb
  for f in "${files[@]}" "$program.log"; do [[ ! -e $f ]] || fail "$f is left after removing the package"; done
  [[ $(installed_packages) == "$before" ]] || fail "the installed packages differ from before the check"
  echo "removed $name again"
}

# check_copyright FILE NOTICES: FILE is a copyright file in Debian's machine-readable format: its
# Format line, a Copyright and a License in every Files paragraph, a paragraph of its own with the
# text of every licence named without one, and a Files paragraph for each notice in NOTICES.
check_copyright() {
  local file=$1 notices=$2 notice problems
  [[ -f $file ]] || fail "the package has no copyright file $file"
  [[ $(head -n1 "$file") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "$file does not start with the machine-readable format's Format line"
  problems=$(awk 'BEGIN { RS = ""; FS = "\n" }
    {
      files = 0; copyright = 0; license = ""; text = 0
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^Files: ./) files = 1
        if ($i ~ /^Copyright: ./) copyright = 1
        if ($i ~ /^License: ./) { license = substr($i, 10); if (i < NF && $(i + 1) ~ /^ /) text = 1 }
      }
      if (files) {
        if (!copyright || license == "") print "paragraph " NR " lacks a Copyright or License field"
        if (!text) needed[license] = 1
      } else if (NR > 1 && license != "" && text) {
        have[license] = 1
      }
    }
    END { for (name in needed) if (!(name in have)) print "licence " name " has no text" }' "$file")
  [[ -z $problems ]] || fail "$file: $problems"
  for notice in "$notices"/*.txt; do
    grep -q "^Comment: $(basename "$notice" .txt), " "$file" ||
      fail "$file has no paragraph for $(basename "$notice" .txt), whose notice the package carries"
  done
}

# Purges the package and every package installed since $packages_before was taken.
remove_deb() {
  local brought
  export DEBIAN_FRONTEND=noninteractive
  apt-get purge -y -q "$name" >/dev/null 2>&1 || true
  brought=$(comm -13 <(echo "$packages_before") <(installed_packages))
  if [[ -n $brought ]]; then
    # shellcheck disable=SC2086
    apt-get purge -y -q $brought >/dev/null
  fi
  packages_before=""
}

check_zip() {
  local zip version folder
  zip=$(the_package "${name}-*-windows-x86_64.zip")
  folder=$(basename "$zip" .zip)
  version=${folder#"${name}-"}
  version=${version%-windows-x86_64}
  local wine
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  [[ -x $wine ]] || fail "wine64 is missing (run scripts/setup.sh)"

  (cd "$tmp" && cmake -E tar xf "$zip")
  for f in "$name.exe" README.md licenses/fmt.txt licenses/nlohmann-json.txt licenses/zlib.txt; do
    [[ -f $tmp/$folder/$f ]] || fail "$zip holds no $folder/$f"
  done
  # wine's own notes (making the prefix) go to the file, shown when the check fails.
  local printed
  printed=$(cd "$tmp/$folder" && WINEPREFIX="$tmp/wine" WINEDEBUG=-all "$wine" "./$name.exe" --version \
    </dev/null 2>"$tmp/wine.log") || fail "$name.exe --version failed: $(cat "$tmp/wine.log")"
  [[ $printed == "$version" ]] || fail "$name.exe --version printed '$printed', not $version"
  echo "$name.exe $version from the zip runs under wine"
}

for kind in "${kinds[@]}"; do
  case $kind in
    deb) check_deb ;;
    zip) check_zip ;;
    *) echo "usage: scripts/check-packages.sh [deb] [zip]" >&2; exit 2 ;;
  esac
done
