#!/usr/bin/env bash
# Times the HUFF (-mh) and ARI (-ma) methods against gzip -6 on the corpus, compressing and
# extracting, and prints each throughput as a ratio to gzip's measured in the same run.
#
# Usage: bench/entropy_bench.sh [path/to/kavsol] [corpus directory] [rounds]
# The runs alternate between the two programs and every figure is the median of the rounds,
# so that a noisy, shared machine affects both sides alike.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
kavsol="${1:-$here/build/kavsol}"
corpus="${2:-$here/tests/data/corpus}"
rounds="${3:-5}"

[[ -x "$kavsol" ]] || { echo "no kavsol binary at $kavsol (build first)" >&2; exit 1; }
kavsol="$(cd "$(dirname "$kavsol")" && pwd)/$(basename "$kavsol")"
command -v gzip >/dev/null || { echo "gzip is needed for the comparison" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One input of the whole corpus, so that start-up costs do not dominate.
find "$corpus" -type f ! -name 'SHA1SUM' ! -name '*.md' -print0 | sort -z | xargs -0 cat >"$work/input.bin"
size=$(stat -c %s "$work/input.bin")
mkdir -p "$work/out"

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $* }"; }
# Seconds one command takes (its output discarded).
elapsed() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1 </dev/null
  end=$(now)
  calc "$end - $start"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A samples
for ((round = 0; round < rounds; ++round)); do
  samples[gzip_c]+="$(elapsed sh -c "gzip -6 -c '$work/input.bin' >'$work/input.bin.gz'")"$'\n'
  samples[gzip_d]+="$(elapsed sh -c "gzip -d -c '$work/input.bin.gz' >'$work/gunzip.bin'")"$'\n'
  for method in h a; do
    rm -f "$work/input.sol" "$work/out/input.bin"
    samples[${method}_c]+="$(cd "$work" && elapsed "$kavsol" a -m$method input.bin)"$'\n'
    samples[${method}_d]+="$(cd "$work" && elapsed "$kavsol" x input.sol out)"$'\n'
    cmp -s "$work/input.bin" "$work/out/input.bin" || { echo "-m$method did not restore the input" >&2; exit 1; }
    cp "$work/input.sol" "$work/input.$method.sol"
  done
done

m() { printf '%s' "${samples[$1]}" | median; }
rate() { calc "$size / $1 / 1000000"; }
gzip_c=$(m gzip_c)
gzip_d=$(m gzip_d)
printf 'input: %d bytes (%s), %d rounds, medians\n' "$size" "$corpus" "$rounds"
printf '%-10s %12s %12s %10s %12s %10s\n' method "size" "comp MB/s" "vs gzip" "extr MB/s" "vs gzip"
printf '%-10s %12d %12.1f %10s %12.1f %10s\n' "gzip -6" "$(stat -c %s "$work/input.bin.gz")" \
  "$(rate "$gzip_c")" "1.00" "$(rate "$gzip_d")" "1.00"
for method in h a; do
  c=$(m ${method}_c)
  d=$(m ${method}_d)
  printf '%-10s %12d %12.1f %10.2f %12.1f %10.2f\n' "-m$method" "$(stat -c %s "$work/input.$method.sol")" \
    "$(rate "$c")" "$(calc "$gzip_c / $c")" "$(rate "$d")" "$(calc "$gzip_d / $d")"
done
