#!/usr/bin/env bash
# The performance tables of kavsol against gzip, libdeflate-gzip, pigz, bzip2, xz, zstd, lz4
# and cksum on the Canterbury and Calgary corpora, written as Markdown to bench/results.md,
# with a chart of compression ratio against speed in bench/results.svg.
#
# Usage: bench/run.sh [rounds]          (default 5 rounds)
#   KAVSOL_BENCH_CORPUS=dir   the corpus, with canterbury/ and calgary/ in it
#                             (default: tests/data/corpus in the repository)
#   KAVSOL_BENCH_LARGE=0      leaves out the peak-memory runs on a 1 MB and a 200 MB input
#   KAVSOL_BENCH_STREAM_MB=n  the size of the one-stream input (default 24)
#   KAVSOL_BENCH_K1_PASSES=n  how many times a round runs the 1 KB file's commands (default 20)
#   KAVSOL_BENCH_BEFORE=rev   also builds that revision of kavsol and times it on the stream
#                             and the 1 KB file, for a before column in the targets
#
# It builds a release binary (-O2) in build-bench/, installs the tools that are missing with
# apt-get, and copies the corpus into a scratch directory, on tmpfs when /dev/shm is one, so
# that the figures are the programs' and not the disk's (every program writes its output to a
# file there). Then, round after round, it runs every command on every file in turn: kavsol a
# with each method letter followed by kavsol x of that archive, kavsol c, cksum, and each
# other tool compressing and decompressing. The commands thus alternate, and a noisy, shared
# machine slows all of them alike. The same is done on the corpus as one stream (its files
# one after the other, repeated to about 24 MB), where start-up weighs little, and on its
# first 1 KB, where start-up is nearly everything; the targets are taken from these two.
# A run of the 1 KB file takes a millisecond or two, so one stray interruption moves a
# single sample by half; each round runs its commands several times over, in turn, and the
# median is taken over all of those samples.
# Each command is started by bench/measure_run, which reads the wall time around the spawn
# and the wait and the peak memory the kernel reports for the reaped child, so no shell or
# time program is counted in. A time is the median over the rounds; a total is the median
# over the rounds of the sum over the files. The first round compares every restored file
# with its input.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
corpus=${KAVSOL_BENCH_CORPUS:-$here/tests/data/corpus}
large=${KAVSOL_BENCH_LARGE:-1}
streamMb=${KAVSOL_BENCH_STREAM_MB:-24}
k1Passes=${KAVSOL_BENCH_K1_PASSES:-20}
before=${KAVSOL_BENCH_BEFORE:-}
build=$here/build-bench
results=$here/bench/results.md
chart=$here/bench/results.svg

[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/run.sh [rounds]" >&2; exit 2; }
[[ $k1Passes =~ ^[1-9][0-9]*$ ]] || { echo "bench: KAVSOL_BENCH_K1_PASSES must be a count from 1" >&2; exit 2; }
[[ $streamMb =~ ^[1-9][0-9]*$ ]] || { echo "KAVSOL_BENCH_STREAM_MB must be a whole number" >&2; exit 2; }
[[ -d $corpus/canterbury && -d $corpus/calgary ]] || { echo "no corpus at $corpus" >&2; exit 1; }

# --- tools -----------------------------------------------------------------------------------
missing=()
for pair in gzip:gzip libdeflate-gzip:libdeflate-tools pigz:pigz bzip2:bzip2 xz:xz-utils \
            zstd:zstd lz4:lz4 cmake:cmake g++:g++ ninja:ninja-build git:git; do
  command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
done
if ((${#missing[@]} > 0)); then
  echo "installing ${missing[*]}" >&2
  apt-get update >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- the binary --------------------------------------------------------------------------------
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DKAVSOL_TESTS=OFF >/dev/null
cmake --build "$build" --target kavsol >/dev/null
kavsol=$build/kavsol
measureRun=$build/measure_run
g++ -O2 -std=c++20 -Wall -Wextra -o "$measureRun" "$here/bench/measure_run.cpp"

# --- scratch -----------------------------------------------------------------------------------
base=${TMPDIR:-/tmp}
scratchKind="$(stat -f -c %T "$base")"
if [[ $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs && -w /dev/shm ]]; then
  base=/dev/shm
  scratchKind=tmpfs
fi
work=$(mktemp -d "$base/kavsol-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# --- the binary before (optional) -----------------------------------------------------------
kavsolBefore=
if [[ -n $before ]]; then
  beforeCommit=$(git -C "$here" rev-parse --short "$before^{commit}") ||
    { echo "no revision $before" >&2; exit 1; }
  mkdir "$work/before-src"
  git -C "$here" archive "$beforeCommit" | tar -x -C "$work/before-src"
  cmake -S "$work/before-src" -B "$work/before-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DKAVSOL_TESTS=OFF >/dev/null
  cmake --build "$work/before-build" --target kavsol >/dev/null
  kavsolBefore=$work/before-build/kavsol
fi
mkdir "$work/in"
: >"$work/files.tsv"
for set in canterbury calgary; do
  for path in "$corpus/$set"/*; do
    name=$(basename "$path")
    [[ -f $path && $name != SHA1SUM && $name != README* ]] || continue
    cp "$path" "$work/in/$name"
    printf '%s\t%s\t%s\n' "$set" "$name" "$(stat -c %s "$path")" >>"$work/files.tsv"
  done
done
mapfile -t files < <(cut -f2 "$work/files.tsv")

methods=(s h a f n b m m1 m2 m3 m4)
# name | compressing command | decompressing command (each reads the file named last)
tools=("gzip -1|gzip -1 -c|gzip -d -c" "gzip -6|gzip -6 -c|gzip -d -c" "gzip -9|gzip -9 -c|gzip -d -c"
       "bzip2 -9|bzip2 -9 -c|bzip2 -d -c" "xz -6|xz -T1 -6 -c|xz -d -c"
       "libdeflate-gzip -6|libdeflate-gzip -6 -c|libdeflate-gzip -d -c"
       "libdeflate-gzip -9|libdeflate-gzip -9 -c|libdeflate-gzip -d -c"
       "pigz -6|pigz -6 -c|pigz -d -c"
       "zstd -3|zstd -q -T1 -3 -c|zstd -q -d -c" "zstd -19|zstd -q -T1 -19 -c|zstd -q -d -c"
       "lz4 -1|lz4 -q -1 -c|lz4 -q -d -c")

# measure ROUND FILE CONFIG PHASE OUTPUT command...: one sample (microseconds and peak KB)
# appended to $samples.
measure() {
  local round=$1 file=$2 config=$3 phase=$4 output=$5
  shift 5
  local timed
  timed=$("$measureRun" "$output" "$@") || fail "could not run $*"
  printf '%s\t%s\t%s\t%s\t%s\n' "$round" "$file" "$config" "$phase" "$timed" >>"$samples"
}

fail() { echo "bench: $*" >&2; exit 1; }

samples=$work/samples.tsv
: >"$samples"
: >"$work/sizes.tsv"
: >"$work/large.tsv"
cd "$work"
for ((round = 1; round <= rounds; ++round)); do
  echo "round $round of $rounds" >&2
  for file in "${files[@]}"; do
    for m in "${methods[@]}"; do
      rm -f k.sol
      measure "$round" "$file" "kavsol -m$m" c /dev/null "$kavsol" a "-m$m" "in/$file" k.sol
      rm -rf x && mkdir x
      measure "$round" "$file" "kavsol -m$m" d /dev/null "$kavsol" x k.sol x
      if ((round == 1)); then
        restored=(x/*)
        [[ -f ${restored[0]} ]] && cmp -s "in/$file" "${restored[0]}" ||
          fail "kavsol -m$m did not restore $file"
        printf '%s\t%s\t%s\n' "$file" "kavsol -m$m" "$(stat -c %s k.sol)" >>sizes.tsv
      fi
    done
    measure "$round" "$file" "kavsol c" c /dev/null "$kavsol" c "in/$file"
    measure "$round" "$file" "cksum" c /dev/null cksum "in/$file"
    for tool in "${tools[@]}"; do
      IFS='|' read -r name compress decompress <<<"$tool"
      # shellcheck disable=SC2086  # the commands are word lists
      measure "$round" "$file" "$name" c t.packed $compress "in/$file"
      # shellcheck disable=SC2086
      measure "$round" "$file" "$name" d t.restored $decompress t.packed
      if ((round == 1)); then
        cmp -s "in/$file" t.restored || fail "$name did not restore $file"
        printf '%s\t%s\t%s\n' "$file" "$name" "$(stat -c %s t.packed)" >>sizes.tsv
      fi
    done
  done
done

# --- the corpus as one stream, and its first 1 KB ---------------------------------------------
# The same commands, alternating round after round, on two inputs: the files one after the
# other repeated to the stream size, and the first 1024 bytes of that.
samples=$work/stream.tsv
: >"$samples"
: >"$work/stream_sizes.tsv"
for file in "${files[@]}"; do cat "in/$file"; done >one.bin
: >stream.bin
while (($(stat -c %s stream.bin) < streamMb * 1000000)); do cat one.bin >>stream.bin; done
head -c 1024 stream.bin >k1.bin
rm -f one.bin
printf 'stream\t%s\nk1\t%s\n' "$(stat -c %s stream.bin)" "$(stat -c %s k1.bin)" >stream_files.tsv
streamMethods=(s h a f n b m)
for ((round = 1; round <= rounds; ++round)); do
  echo "stream round $round of $rounds" >&2
  for ((pass = 0; pass <= k1Passes; ++pass)); do
    input=k1 first=0
    ((pass > 0)) || input=stream
    ((round > 1 || pass > 1)) || first=1
    for m in "${streamMethods[@]}"; do
      for version in after before; do
        bin=$kavsol config="kavsol -m$m"
        if [[ $version == before ]]; then
          [[ -n $kavsolBefore && $m =~ ^[bfha]$ ]] || continue
          bin=$kavsolBefore config="before -m$m"
        fi
        rm -f k.sol
        measure "$round" "$input" "$config" c /dev/null "$bin" a "-m$m" "$input.bin" k.sol
        rm -rf x && mkdir x
        measure "$round" "$input" "$config" d /dev/null "$bin" x k.sol x
        if ((first)); then
          restored=(x/*)
          [[ -f ${restored[0]} ]] && cmp -s "$input.bin" "${restored[0]}" ||
            fail "$config did not restore $input"
          printf '%s\t%s\t%s\n' "$input" "$config" "$(stat -c %s k.sol)" >>stream_sizes.tsv
        fi
      done
    done
    for tool in "${tools[@]}"; do
      IFS='|' read -r name compress decompress <<<"$tool"
      # shellcheck disable=SC2086  # the commands are word lists
      measure "$round" "$input" "$name" c t.packed $compress "$input.bin"
      # shellcheck disable=SC2086
      measure "$round" "$input" "$name" d t.restored $decompress t.packed
      if ((first)); then
        cmp -s "$input.bin" t.restored || fail "$name did not restore $input"
        printf '%s\t%s\t%s\n' "$input" "$name" "$(stat -c %s t.packed)" >>stream_sizes.tsv
      fi
    done
  done
done
rm -f stream.bin k1.bin

# --- peak memory on large inputs (one run each) ------------------------------------------
if [[ $large != 0 ]]; then
  samples=$work/large.tsv
  cat in/* >all.bin
  for mb in 1 200; do
    : >large.bin
    while (($(stat -c %s large.bin) < mb * 1000000)); do cat all.bin >>large.bin; done
    truncate -s $((mb * 1000000)) large.bin
    echo "peak memory at $mb MB" >&2
    for m in f b m h a; do
      rm -f k.sol
      measure 1 "$mb" "kavsol -m$m" c /dev/null "$kavsol" a "-m$m" large.bin k.sol
      if [[ $m == b || $m == h || $m == a ]]; then
        rm -rf x && mkdir x
        measure 1 "$mb" "kavsol -m$m" d /dev/null "$kavsol" x k.sol x
        cmp -s large.bin x/large.bin || fail "kavsol -m$m did not restore the $mb MB input"
      fi
    done
    measure 1 "$mb" "kavsol c" c /dev/null "$kavsol" c large.bin
    measure 1 "$mb" "cksum" c /dev/null cksum large.bin
    for tool in "gzip -6|gzip -6 -c|" "gzip -9|gzip -9 -c|gzip -d -c" \
                "libdeflate-gzip -9|libdeflate-gzip -9 -c|libdeflate-gzip -d -c" \
                "pigz -6|pigz -6 -c|pigz -d -c"; do
      IFS='|' read -r name compress decompress <<<"$tool"
      # shellcheck disable=SC2086  # the commands are word lists
      measure 1 "$mb" "$name" c t.packed $compress large.bin
      # shellcheck disable=SC2086
      [[ -z $decompress ]] || measure 1 "$mb" "$name" d t.restored $decompress t.packed
    done
  done
  rm -f all.bin large.bin
fi
cd "$here"

# --- the table ---------------------------------------------------------------------------
read -r -d '' report <<'AWK' || true
function median(list,   n, a, i, j, v) {
  n = split(list, a, " ")
  if (n == 0) return 0
  for (i = 2; i <= n; i++) {
    v = a[i] + 0
    for (j = i - 1; j >= 1 && a[j] + 0 > v; j--) a[j + 1] = a[j]
    a[j + 1] = v
  }
  return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function short(c) {
  if (c ~ /^kavsol -m/) return substr(c, 10)
  if (c == "kavsol c") return "c"
  sub(/^gzip -/, "gz", c); sub(/^bzip2 -/, "bz", c); sub(/^xz -/, "xz", c)
  sub(/^zstd -/, "zs", c); sub(/^lz4 -1/, "lz4", c)
  return c
}
function rate(bytes, us) { return us > 0 ? bytes / us : 0 }  # bytes per microsecond = MB/s
function fileTime(f, c, p) { return median(t[f, c, p]) }
function totalTime(c, p,   r, list) {
  list = ""
  for (r = 1; r <= nr; r++) if ((c, p, r) in sum) list = list " " sum[c, p, r]
  return median(list)
}
function ratioText(x) { return sprintf("%.2f", x) }
function floorOf(x) { return x >= 0 || int(x) == x ? int(x) : int(x) - 1 }
function log10(x) { return log(x) / log(10) }
# bench/results.svg: compression ratio against compression speed (left) and decompression
# speed (right), one point per program and kavsol method, speeds on a log scale. The speeds
# are those on the stream; the ratio is that of the corpus files each on its own, since the
# stream repeats the corpus and programs with a window of many megabytes find the repeats.
function Chart(   i, c, n, name, isKavsol, ratio, speed, ymax, panel, lo, hi, dlo, dhi, x0, d, v, x, y, k, label) {
  n = 0
  for (i = 1; i <= nsc; i++) {
    c = sconfig[i]
    if (c ~ /^before/ || !(c in tsize) || tsize[c] <= 0) continue
    n++; name[n] = c; isKavsol[n] = c ~ /^kavsol/
    ratio[n] = total / tsize[c]
    speed[n, 1] = rate(sbytes["stream"], median(st["stream", c, "c"]))
    speed[n, 2] = rate(sbytes["stream"], median(st["stream", c, "d"]))
  }
  ymax = 1
  for (i = 1; i <= n; i++) if (ratio[i] > ymax) ymax = ratio[i]
  ymax = int(ymax) + 1
  printf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"460\" viewBox=\"0 0 1000 460\" font-family=\"sans-serif\" font-size=\"11\">\n") > C
  printf("<rect width=\"1000\" height=\"460\" fill=\"white\"/>\n") > C
  for (panel = 1; panel <= 2; panel++) {
    lo = 0; hi = 0
    for (i = 1; i <= n; i++) {
      v = speed[i, panel]
      if (v <= 0) continue
      if (lo == 0 || v < lo) lo = v
      if (v > hi) hi = v
    }
    if (lo == 0) { lo = 1; hi = 10 }
    dlo = floorOf(log10(lo)); dhi = floorOf(log10(hi)) + 1
    x0 = 70 + (panel - 1) * 490
    printf("<text x=\"%d\" y=\"30\" font-size=\"14\">%s</text>\n", x0, \
      panel == 1 ? "Compression: ratio against speed" : "Decompression: ratio against speed") > C
    printf("<rect x=\"%d\" y=\"50\" width=\"420\" height=\"340\" fill=\"none\" stroke=\"#444\"/>\n", x0) > C
    for (d = dlo; d <= dhi; d++) {
      for (k = 1; k <= 9; k++) {
        v = d + log10(k)
        if (v > dhi) break
        x = x0 + (v - dlo) / (dhi - dlo) * 420
        printf("<line x1=\"%.1f\" y1=\"50\" x2=\"%.1f\" y2=\"390\" stroke=\"%s\"/>\n", x, x, k == 1 ? "#bbb" : "#eee") > C
        if (k == 1) printf("<text x=\"%.1f\" y=\"406\" text-anchor=\"middle\">%s</text>\n", x, 10 ^ d >= 1 ? sprintf("%d", 10 ^ d) : sprintf("%g", 10 ^ d)) > C
      }
    }
    printf("<text x=\"%d\" y=\"428\" text-anchor=\"middle\">%s speed, MB/s (log scale)</text>\n", x0 + 210, \
      panel == 1 ? "compression" : "decompression") > C
    for (k = 1; k <= ymax; k++) {
      y = 390 - (k - 1) / (ymax - 1) * 340
      printf("<line x1=\"%d\" y1=\"%.1f\" x2=\"%d\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", x0, y, x0 + 420, y) > C
      printf("<text x=\"%d\" y=\"%.1f\" text-anchor=\"end\">%d</text>\n", x0 - 6, y + 4, k) > C
    }
    printf("<text x=\"%d\" y=\"220\" transform=\"rotate(-90 %d 220)\" text-anchor=\"middle\">compression ratio</text>\n", x0 - 40, x0 - 40) > C
    for (i = 1; i <= n; i++) {
      v = speed[i, panel]
      if (v <= 0) continue
      x = x0 + (log10(v) - dlo) / (dhi - dlo) * 420
      y = 390 - (ratio[i] - 1) / (ymax - 1) * 340
      label = name[i]; sub(/^kavsol /, "", label)
      printf("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"%s\"/>\n", x, y, isKavsol[i] ? "#c0392b" : "#2c6fbb") > C
      printf("<text x=\"%.1f\" y=\"%.1f\" fill=\"%s\">%s</text>\n", x + 6, y - 5, isKavsol[i] ? "#c0392b" : "#2c6fbb", label) > C
    }
  }
  printf("<text x=\"70\" y=\"452\" fill=\"#c0392b\">kavsol, by method letter</text>\n") > C
  printf("<text x=\"260\" y=\"452\" fill=\"#2c6fbb\">other programs</text>\n") > C
  printf("</svg>\n") > C
  close(C)
}

FILENAME == F2 { sbytes[$1] = $2; next }
FILENAME == Z2 { ssize[$1, $2] = $3; next }
FILENAME == S2 {
  if (!($3 in sseen)) { sseen[$3] = 1; nsc++; sconfig[nsc] = $3 }
  st[$2, $3, $4] = st[$2, $3, $4] " " $5
  if ($6 + 0 > speak[$2, $3, $4]) speak[$2, $3, $4] = $6 + 0
  shas[$2, $3, $4] = 1
  next
}
FILENAME == F { nf++; fname[nf] = $2; fbytes[$2] = $3; total += $3; next }
FILENAME == Z { size[$1, $2] = $3; tsize[$2] += $3; next }
FILENAME == S {
  if (!($3 in seen)) { seen[$3] = 1; nc++; config[nc] = $3 }
  t[$2, $3, $4] = t[$2, $3, $4] " " $5
  sum[$3, $4, $1] += $5
  if ($1 > nr) nr = $1
  if ($6 + 0 > peak[$3, $4]) peak[$3, $4] = $6 + 0
  has[$3, $4] = 1
  next
}
FILENAME == L {
  k = $3 SUBSEP $4
  if (!(k in lseen)) { lseen[k] = 1; nl++; lorder[nl] = k }
  lkb[k, $2] = $6; lus[k, $2] = $5
  next
}
END {
  # The targets: kavsol | phase | the other program | its phase | input | the pair's name |
  # the other's name | goal.
  nt = split("kavsol -mb|d|gzip -6|d|stream|x -mb|gzip -d|2.0;" \
             "kavsol -mb|d|libdeflate-gzip -6|d|stream|x -mb|libdeflate-gzip -d|1.0;" \
             "kavsol -mb|d|zstd -3|d|stream|x -mb|zstd -d|0.8;" \
             "kavsol -mh|d|gzip -6|d|stream|x -mh|gzip -d|2.0;" \
             "kavsol -ma|d|gzip -6|d|stream|x -ma|gzip -d|0.5;" \
             "kavsol -mf|c|gzip -6|c|stream|a -mf|gzip -6|2.0;" \
             "kavsol -mb|c|gzip -9|c|stream|a -mb|gzip -9|2.0;" \
             "kavsol -mb|d|gzip -6|d|k1|x -mb of 1 KB|gzip -d|1.0;" \
             "kavsol -mb|c|gzip -9|c|k1|a -mb of 1 KB|gzip -9|1.0;" \
             "kavsol -mh|c|gzip -6|c|stream|a -mh|gzip -6|1.0;" \
             "kavsol -ma|c|gzip -6|c|stream|a -ma|gzip -6|1.0;" \
             "kavsol -mb|d|pigz -6|d|stream|x -mb|pigz -d|-;" \
             "kavsol -mb|c|pigz -6|c|stream|a -mb|pigz -6|-;" \
             "kavsol -mb|c|libdeflate-gzip -9|c|stream|a -mb|libdeflate-gzip -9|-", target, ";")
  printf "## Targets: the corpus as one stream (%d bytes) and its first %d bytes\n\n", sbytes["stream"], sbytes["k1"]
  printf "Throughput ratio = the other program's time / kavsol's time (above 1: kavsol is faster);\n"
  printf "each time is the median of the rounds. \"gzip -d\" restores the files of gzip -6, and so\n"
  printf "for the other programs.%s\n\n", hasBefore ? " Before: the same pair with kavsol " beforeName "." : ""
  printf "| kavsol | input | MB/s | compared with | MB/s |%s ratio | goal | met |\n", hasBefore ? " before |" : ""
  printf "|---|---|---:|---|---:|%s---:|---:|---|\n", hasBefore ? "---:|" : ""
  for (i = 1; i <= nt; i++) {
    split(target[i], q, "|")
    a = median(st[q[5], q[1], q[2]]); b = median(st[q[5], q[3], q[4]])
    r = a > 0 ? b / a : 0
    beforeText = ""
    if (hasBefore) {
      bc = q[1]; sub(/^kavsol/, "before", bc)
      ba = median(st[q[5], bc, q[2]])
      beforeText = " " (ba > 0 ? ratioText(b / ba) : "-") " |"
    }
    printf "| %s | %s | %.1f | %s | %.1f |%s %s | %s | %s |\n", q[6], q[5] == "k1" ? "1 KB" : "stream", \
      rate(sbytes[q[5]], a), q[7], rate(sbytes[q[5]], b), beforeText, ratioText(r), q[8], \
      q[8] == "-" ? "-" : (r >= q[8] ? "yes" : "no")
  }
  printf "\n![Compression ratio against compression and decompression speed](results.svg)\n\n"
  printf "The chart: every program and kavsol method, compression ratio (input size / compressed\n"
  printf "size, the corpus files each on its own) against compression speed (left) and\n"
  printf "decompression speed (right) on the stream.\n\n"
  printf "## The stream and the 1 KB file\n\n"
  printf "The stream is the corpus repeated: its ratio flatters the programs whose window holds a\n"
  printf "whole copy (xz, zstd -19); the ratios of the files each on its own are under Totals.\n\n"
  printf "| program | stream: ratio | compress MB/s | decompress MB/s | 1 KB: compress ms | decompress ms | peak KB |\n"
  printf "|---|---:|---:|---:|---:|---:|---:|\n"
  for (i = 1; i <= nsc; i++) {
    c = sconfig[i]
    pk = speak["stream", c, "c"] > speak["stream", c, "d"] ? speak["stream", c, "c"] : speak["stream", c, "d"]
    printf "| %s | %.3f | %.1f | %.1f | %.2f | %.2f | %d |\n", c, \
      (ssize["stream", c] > 0 ? sbytes["stream"] / ssize["stream", c] : 0), \
      rate(sbytes["stream"], median(st["stream", c, "c"])), rate(sbytes["stream"], median(st["stream", c, "d"])), \
      median(st["k1", c, "c"]) / 1000, median(st["k1", c, "d"]) / 1000, pk
  }
  printf "\n"
  Chart()
  np = split("kavsol -mb|d|gzip -6|d|x -mb|gzip -d|>= 1 (aim 1.5);" \
             "kavsol -mf|c|gzip -6|c|a -mf|gzip -6|>= 1;" \
             "kavsol -mb|c|gzip -9|c|a -mb|gzip -9|>= 1;" \
             "kavsol -mh|c|gzip -6|c|a -mh|gzip -6|>= 1;" \
             "kavsol -mh|d|gzip -6|d|x -mh|gzip -d|>= 1;" \
             "kavsol -ma|c|gzip -6|c|a -ma|gzip -6|>= 1;" \
             "kavsol -ma|d|gzip -6|d|x -ma|gzip -d|>= 1;" \
             "kavsol c|c|cksum|c|c|cksum|>= 1", pair, ";")
  printf "## Per file, in total: Canterbury + Calgary, %d files, %d bytes\n\n", nf, total
  printf "Throughput ratio = the other program's time / kavsol's time over all files, one process\n"
  printf "per file (above 1: kavsol is faster). \"gzip -d\" restores the files of gzip -6.\n\n"
  printf "| kavsol | MB/s | compared with | MB/s | ratio | target | met |\n"
  printf "|---|---:|---|---:|---:|---|---|\n"
  for (i = 1; i <= np; i++) {
    split(pair[i], q, "|")
    a = totalTime(q[1], q[2]); b = totalTime(q[3], q[4])
    r = a > 0 ? b / a : 0
    printf "| %s | %.1f | %s | %.1f | %s | %s | %s |\n", q[5], rate(total, a), q[6], rate(total, b),
      ratioText(r), q[7], (r >= 1 ? "yes" : "no")
  }
  limit = peak["gzip -9", "c"] + 1024
  printf "\nPeak memory, the largest over the corpus files, against gzip -9's (%d KB) + 1 MB = %d KB:\n\n", \
    peak["gzip -9", "c"], limit
  printf "| kavsol command | peak KB | met |\n|---|---:|---|\n"
  for (i = 1; i <= nc; i++) {
    c = config[i]
    if (c !~ /^kavsol/) continue
    for (pi = 1; pi <= 2; pi++) {
      p = pi == 1 ? "c" : "d"
      if (!((c, p) in has)) continue
      name = c == "kavsol c" ? "c" : (p == "c" ? "a " : "x ") substr(c, 8)
      printf "| %s | %d | %s |\n", name, peak[c, p], (peak[c, p] <= limit ? "yes" : "no")
    }
  }
  if (nl > 0) {
    printf "\n## Peak memory on large inputs (the corpus repeated; one run each)\n\n"
    printf "Start-up weighs nothing at 200 MB: that MB/s column is the speed of the coding itself.\n\n"
    printf "| command | 1 KB: peak KB | 1 MB: peak KB | 200 MB: peak KB | growth KB | 200 MB: MB/s |\n"
    printf "|---|---:|---:|---:|---:|---:|\n"
    for (i = 1; i <= nl; i++) {
      k = lorder[i]; split(k, q, SUBSEP)
      name = q[1] == "kavsol c" ? "kavsol c" : q[1] ~ /^kavsol/ ? "kavsol " (q[2] == "c" ? "a " : "x ") substr(q[1], 8) \
             : q[1] (q[2] == "d" ? " (-d)" : "")
      printf "| %s | %s | %d | %d | %d | %.1f |\n", name, (("k1", q[1], q[2]) in speak) ? speak["k1", q[1], q[2]] : "-", \
        lkb[k, 1], lkb[k, 200], lkb[k, 200] - lkb[k, 1], rate(200000000, lus[k, 200])
    }
  }
  printf "\n## Totals\n\n"
  printf "| program | compressed bytes | bits per byte | compress MB/s | decompress MB/s | peak KB (compress) | peak KB (decompress) |\n"
  printf "|---|---:|---:|---:|---:|---:|---:|\n"
  for (i = 1; i <= nc; i++) {
    c = config[i]
    cs = (c in tsize) ? sprintf("%d", tsize[c]) : "-"
    bpb = (c in tsize) ? sprintf("%.3f", 8 * tsize[c] / total) : "-"
    dr = ((c, "d") in has) ? sprintf("%.1f", rate(total, totalTime(c, "d"))) : "-"
    dk = ((c, "d") in has) ? sprintf("%d", peak[c, "d"]) : "-"
    printf "| %s | %s | %s | %.1f | %s | %d | %s |\n", c, cs, bpb, rate(total, totalTime(c, "c")), dr, \
      peak[c, "c"], dk
  }
  printf "\n## Per file\n\n"
  printf "Columns: kavsol method letters s .. m4 (a with -m<letter>, x of its archive) and c;\n"
  printf "gz1/gz6/gz9 gzip -1/-6/-9, bz9 bzip2 -9, xz6 xz -6, zs3/zs19 zstd -3/-19, lz4 lz4 -1.\n"
  printf "Small files are timed mostly on process start-up.\n"
  for (part = 1; part <= 3; part++) {
    if (part == 1) printf "\n### Bits per byte\n\n"
    if (part == 2) printf "\n### Compression MB/s\n\n"
    if (part == 3) printf "\n### Decompression MB/s\n\n"
    line = "| file | bytes |"; rule = "|---|---:|"
    for (i = 1; i <= nc; i++) {
      c = config[i]
      if (part != 2 && !(c in tsize)) continue
      line = line " " short(c) " |"; rule = rule "---:|"
    }
    print line; print rule
    for (j = 1; j <= nf; j++) {
      f = fname[j]
      line = "| " f " | " fbytes[f] " |"
      for (i = 1; i <= nc; i++) {
        c = config[i]
        if (part != 2 && !(c in tsize)) continue
        if (part == 1) v = sprintf("%.3f", 8 * size[f, c] / fbytes[f])
        if (part == 2) v = sprintf("%.1f", rate(fbytes[f], fileTime(f, c, "c")))
        if (part == 3) v = sprintf("%.1f", rate(fbytes[f], fileTime(f, c, "d")))
        line = line " " v " |"
      }
      print line
    }
  }
  printf "\n### Throughput ratios per file\n\n"
  line = "| file |"; rule = "|---|"
  for (i = 1; i <= np; i++) { split(pair[i], q, "|"); line = line " " q[5] " / " q[6] " |"; rule = rule "---:|" }
  print line; print rule
  for (j = 1; j <= nf; j++) {
    f = fname[j]; line = "| " f " |"
    for (i = 1; i <= np; i++) {
      split(pair[i], q, "|")
      a = fileTime(f, q[1], q[2]); b = fileTime(f, q[3], q[4])
      line = line " " ratioText(a > 0 ? b / a : 0) " |"
    }
    print line
  }
}
AWK

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)
commit=$(git -C "$here" describe --always --dirty 2>/dev/null || echo unknown)
strip() { sed 's/^\*\*\* *//; s/ *\*\*\*$//; s/, by.*//; s/ (64-bit)//; s/ command line interface 64-bits//'; }
versions="$(gzip --version | head -1), bzip2 $(bzip2 --version 2>&1 </dev/null |
  sed -n 's/.*Version \([^,]*\),.*/\1/p' | head -1), $(xz --version | head -1), $(zstd --version | strip),
$(lz4 --version | strip), $(libdeflate-gzip -V 2>&1 | sed -n 's/.* v\([0-9.]*\).*/libdeflate-gzip \1/p' | head -1),
$(pigz --version 2>&1 | head -1), $(cksum --version | head -1)"
{
  printf '<!-- Made by bench/run.sh: do not edit by hand. -->\n'
  printf '# Performance\n\n'
  printf 'Measured by `bench/run.sh %s` on %s: %s, %s CPUs, Linux %s.\n' \
    "$rounds" "$(date -u +%Y-%m-%d)" "${cpu:-unknown CPU}" "$(nproc)" "$(uname -r)"
  printf 'kavsol %s, built with %s -O2. Compared with %s.\n' "$commit" "$(g++ --version | head -1)" \
    "$versions"
  printf 'Each command ran %s times (%s times on the 1 KB file), alternating with the others;\n' \
    "$rounds" "$((rounds * k1Passes))"
  printf 'times are medians of wall time,\n'
  printf 'one process per file, start-up included (from the spawn to the reaping of the process,\n'
  printf 'taken by bench/measure_run). MB/s counts 10^6 bytes of the uncompressed file per second,\n'
  printf 'sizes include every header, and the files were read and written on %s.\n\n' \
    "$scratchKind"
  awk -F'\t' -v F="$work/files.tsv" -v Z="$work/sizes.tsv" -v S="$work/samples.tsv" \
    -v L="$work/large.tsv" -v F2="$work/stream_files.tsv" -v Z2="$work/stream_sizes.tsv" \
    -v S2="$work/stream.tsv" -v C="$chart" -v hasBefore="$([[ -n $kavsolBefore ]] && echo 1 || echo 0)" \
    -v beforeName="${beforeCommit:-}" "$report" "$work/stream_files.tsv" "$work/stream_sizes.tsv" \
    "$work/stream.tsv" "$work/files.tsv" "$work/sizes.tsv" "$work/samples.tsv" "$work/large.tsv"
  # What the profiles say of the goals not met, written by hand beside this script.
  if [[ -f $here/bench/what_is_left.md ]]; then
    printf '\n'
    cat "$here/bench/what_is_left.md"
  fi
} >"$results"
echo "wrote $results" >&2
