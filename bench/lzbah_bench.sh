#!/usr/bin/env bash
# Times LZBAH compression (-mf, -mn, -mb, -mm, -mm2) and extraction against gzip -6, gzip -9
# and gzip -d on a 1 MB and a 50 MB input made from the corpus, and prints throughput and
# compression ratios to gzip measured in the same run, with the peak memory of each command.
#
# Usage: bench/lzbah_bench.sh [path/to/kavsol] [corpus directory] [rounds]
# The commands alternate within every round and each figure is the median of the rounds, so
# that a noisy, shared machine affects all sides alike.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
kavsol="${1:-$here/build/kavsol}"
corpus="${2:-$here/tests/data/corpus}"
rounds="${3:-3}"

[[ -x "$kavsol" ]] || { echo "no kavsol binary at $kavsol (build first)" >&2; exit 1; }
kavsol="$(cd "$(dirname "$kavsol")" && pwd)/$(basename "$kavsol")"
command -v gzip >/dev/null || { echo "gzip is needed for the comparison" >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time (GNU time) is needed for the peak memory" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The corpus in one file, repeated up to the size wanted.
find "$corpus" -type f ! -name 'SHA1SUM' ! -name '*.md' -print0 | sort -z | xargs -0 cat >"$work/corpus.bin"
make_input() {  # name bytes
  : >"$work/$1"
  while (($(stat -c %s "$work/$1") < $2)); do cat "$work/corpus.bin" >>"$work/$1"; done
  truncate -s "$2" "$work/$1"
}
make_input small.bin 1000000
make_input large.bin 50000000

calc() { awk "BEGIN { printf \"%.6f\", $* }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Runs a command in $work; prints "seconds peak-kilobytes" (the clock read around the run:
# GNU time's own figure has only hundredths).
measure() {
  local start end
  start=$(date +%s.%N)
  (cd "$work" && /usr/bin/time -f '%M' -o "$work/time.txt" "$@" >/dev/null 2>&1 </dev/null) || true
  end=$(date +%s.%N)
  echo "$(calc "$end - $start") $(tail -1 "$work/time.txt")"
}

methods=(f n b m m2)
declare -A secs kb size
add() {  # key "seconds kb"
  secs[$1]+="${2% *}"$'\n'
  kb[$1]="${2#* }"
}

for input in small large; do
  for ((round = 0; round < rounds; ++round)); do
    add "$input gzip-6" "$(measure sh -c "gzip -6 -c $input.bin >$input.bin.gz")"
    add "$input gzip-d" "$(measure sh -c "gzip -d -c $input.bin.gz >gunzip.bin")"
    size["$input gzip-6"]=$(stat -c %s "$work/$input.bin.gz")
    add "$input gzip-9" "$(measure sh -c "gzip -9 -c $input.bin >$input.bin.gz9")"
    size["$input gzip-9"]=$(stat -c %s "$work/$input.bin.gz9")
    for m in "${methods[@]}"; do
      rm -rf "$work/$input.sol" "$work/out"
      mkdir -p "$work/out"
      add "$input a-m$m" "$(measure "$kavsol" a -m$m $input.bin $input.sol)"
      size["$input a-m$m"]=$(stat -c %s "$work/$input.sol")
      add "$input x-m$m" "$(measure "$kavsol" x $input.sol out)"
      cmp -s "$work/$input.bin" "$work/out/$input.bin" || { echo "-m$m did not restore $input.bin" >&2; exit 1; }
    done
  done
done

med() { printf '%s' "${secs[$1]}" | median; }
rate() { calc "$2 / ($1 > 0 ? $1 : 0.001) / 1000000"; }
for input in small large; do
  bytes=$(stat -c %s "$work/$input.bin")
  g6=$(med "$input gzip-6")
  gd=$(med "$input gzip-d")
  printf '\n%s: %d bytes, %d rounds, medians (time ratios: >1 means faster than gzip)\n' \
    "$input.bin" "$bytes" "$rounds"
  printf '%-9s %10s %7s %9s %8s %8s %9s %8s %8s\n' method size ratio "comp MB/s" "vs gz-6" "peak KB" \
    "extr MB/s" "vs gz-d" "peak KB"
  for key in gzip-6 gzip-9; do
    c=$(med "$input $key")
    printf '%-9s %10d %7.3f %9.1f %8.2f %8d %9.1f %8.2f %8d\n' "$key" "${size[$input $key]}" \
      "$(calc "${size[$input $key]} / $bytes")" "$(rate "$c" "$bytes")" "$(calc "$g6 / $c")" \
      "${kb[$input $key]}" "$(rate "$gd" "$bytes")" 1 "${kb[$input gzip-d]}"
  done
  for m in "${methods[@]}"; do
    c=$(med "$input a-m$m")
    d=$(med "$input x-m$m")
    printf '%-9s %10d %7.3f %9.1f %8.2f %8d %9.1f %8.2f %8d\n' "-m$m" "${size[$input a-m$m]}" \
      "$(calc "${size[$input a-m$m]} / $bytes")" "$(rate "$c" "$bytes")" "$(calc "$g6 / $c")" \
      "${kb[$input a-m$m]}" "$(rate "$d" "$bytes")" "$(calc "$gd / $d")" "${kb[$input x-m$m]}"
  done
done
