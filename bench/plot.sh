#!/usr/bin/env bash
# Plots wall time against N for the ways of a benchmark table (fresh installs only); the Windows
# executable under wine when the table has it.
#   bench/plot.sh TABLE.tsv OUT.png [DELAY_MS] [BOUND]
set -euo pipefail
table=$1 png=$2 delay=${3:-10} bound=${4:-32}
command -v gnuplot >/dev/null || { echo "gnuplot not installed: no plot" >&2; exit 0; }
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
for way in built sequential unbounded windows; do
  awk -F'\t' -v w="$way" '$2 == w && $3 == "fresh" { print $1, $4 }' "$table" | sort -n >"$data/$way.dat"
done
windows_line=
if [[ -s $data/windows.dat ]]; then
  windows_line=", \"$data/windows.dat\" with linespoints title \"Windows build under wine (${bound} in flight)\""
fi
gnuplot <<PLOT
set terminal pngcairo size 900,600
set output "$png"
set title "Install against the stand-in server, ${delay} ms per request, no existing assignments"
set xlabel "alert definitions"
set ylabel "wall time (s)"
set logscale xy
set key top left
set grid
plot "$data/built.dat" with linespoints title "as built (${bound} in flight)", \
     "$data/sequential.dat" with linespoints title "one request at a time", \
     "$data/unbounded.dat" with linespoints title "no bound"$windows_line
PLOT
echo "plot: $png"
