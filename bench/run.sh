#!/usr/bin/env bash
# The performance table of kavsol against gzip, bzip2, xz, zstd, lz4 and cksum on the
# Canterbury and Calgary corpora, written as Markdown to bench/results.md.
#
# Usage: bench/run.sh [rounds]          (default 5 rounds)
#   KAVSOL_BENCH_CORPUS=dir   the corpus (default: tests/data/corpus)
#   KAVSOL_BENCH_LARGE=0      leaves out the peak-memory runs on a 1 MB and a 200 MB input
#
# It builds a release binary (-O2) in build-bench/, installs the tools that are missing with
# apt-get, and copies the corpus into a scratch directory, on tmpfs when /dev/shm is one, so
# that the figures are the programs' and not the disk's (every program writes its output to a
# file there). Then, round after round, it runs every command on every file in turn: kavsol a
# with each method letter followed by kavsol x of that archive, kavsol c, cksum, and each
# other tool compressing and decompressing. The commands thus alternate, and a noisy, shared
# machine slows all of them alike. Each command is started by bench/measure_run, which
# reads the wall time around the spawn and the wait and the peak memory the kernel reports
# for the reaped child, so no shell or time program is counted in. A time is the
# median over the rounds; a total is the median over the rounds of the sum over the files.
# The first round compares every restored file with its input.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
corpus=${KAVSOL_BENCH_CORPUS:-$here/tests/data/corpus}
large=${KAVSOL_BENCH_LARGE:-1}
build=$here/build-bench
results=$here/bench/results.md

[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "usage: bench/run.sh [rounds]" >&2; exit 2; }
[[ -d $corpus/canterbury && -d $corpus/calgary ]] || { echo "no corpus at $corpus" >&2; exit 1; }

# --- tools -----------------------------------------------------------------------------------
missing=()
for pair in gzip:gzip bzip2:bzip2 xz:xz-utils zstd:zstd lz4:lz4 cmake:cmake g++:g++ \
            ninja:ninja-build; do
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
    measure 1 "$mb" "gzip -6" c t.packed gzip -6 -c large.bin
    measure 1 "$mb" "gzip -9" c t.packed gzip -9 -c large.bin
    measure 1 "$mb" "gzip -9" d t.restored gzip -d -c t.packed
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
  np = split("kavsol -mb|d|gzip -6|d|x -mb|gzip -d|>= 1 (aim 1.5);" \
             "kavsol -mf|c|gzip -6|c|a -mf|gzip -6|>= 1;" \
             "kavsol -mb|c|gzip -9|c|a -mb|gzip -9|>= 1;" \
             "kavsol -mh|c|gzip -6|c|a -mh|gzip -6|>= 1;" \
             "kavsol -mh|d|gzip -6|d|x -mh|gzip -d|>= 1;" \
             "kavsol -ma|c|gzip -6|c|a -ma|gzip -6|>= 1;" \
             "kavsol -ma|d|gzip -6|d|x -ma|gzip -d|>= 1;" \
             "kavsol c|c|cksum|c|c|cksum|>= 1", pair, ";")
  printf "## Targets: Canterbury + Calgary, %d files, %d bytes\n\n", nf, total
  printf "Throughput ratio = the other program's time / kavsol's time over all files (above 1: kavsol\n"
  printf "is faster). \"gzip -d\" restores the files of gzip -6.\n\n"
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
    printf "| command | 1 MB: peak KB | 200 MB: peak KB | growth KB | 200 MB: MB/s |\n"
    printf "|---|---:|---:|---:|---:|\n"
    for (i = 1; i <= nl; i++) {
      k = lorder[i]; split(k, q, SUBSEP)
      name = q[1] == "kavsol c" ? "kavsol c" : q[1] ~ /^kavsol/ ? "kavsol " (q[2] == "c" ? "a " : "x ") substr(q[1], 8) \
             : q[1] (q[2] == "d" ? " (gzip -d)" : "")
      printf "| %s | %d | %d | %d | %.1f |\n", name, lkb[k, 1], lkb[k, 200], lkb[k, 200] - lkb[k, 1], \
        rate(200000000, lus[k, 200])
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
$(lz4 --version | strip), $(cksum --version | head -1)"
{
  printf '<!-- Made by bench/run.sh: do not edit by hand. -->\n'
  printf '# Performance\n\n'
  printf 'Measured by `bench/run.sh %s` on %s: %s, %s CPUs, Linux %s.\n' \
    "$rounds" "$(date -u +%Y-%m-%d)" "${cpu:-unknown CPU}" "$(nproc)" "$(uname -r)"
  printf 'kavsol %s, built with %s -O2. Compared with %s.\n' "$commit" "$(g++ --version | head -1)" \
    "$versions"
  printf 'Each command ran %s times, alternating with the others; times are medians of wall time,\n' \
    "$rounds"
  printf 'one process per file, start-up included (from the spawn to the reaping of the process,\n'
  printf 'taken by bench/measure_run). MB/s counts 10^6 bytes of the uncompressed file per second,\n'
  printf 'sizes include every header, and the files were read and written on %s.\n\n' \
    "$scratchKind"
  awk -F'\t' -v F="$work/files.tsv" -v Z="$work/sizes.tsv" -v S="$work/samples.tsv" \
    -v L="$work/large.tsv" "$report" "$work/files.tsv" "$work/sizes.tsv" "$work/samples.tsv" \
    "$work/large.tsv"
} >"$results"
echo "wrote $results" >&2
