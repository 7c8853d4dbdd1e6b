#!/usr/bin/env bash
# Writes cmake/small_run_functions.txt: the functions a run on a small file executes, which the
# release link places side by side (see CMakeLists.txt).
#
# Usage: bench/small_run_functions.sh [build directory]   (default build-order/)
#
# A static binary's code is mapped from the file a 64 KB stretch at a time on the first touch
# of each stretch. Left in the order of the object files, the code a 1 KB run executes is
# spread over every stretch of the program's megabyte of text, one page fault each; side by
# side it fills a handful. The list is taken with callgrind from the commands bench/run.sh
# times on its 1 KB file (a and x with every method letter, -mb first): a function that more
# of them execute comes earlier, so that the start-up code every run needs leads. Under
# valgrind the C library picks other variants of its string functions than on a real
# processor, so the variants of the same functions for the newer instruction sets are added,
# and so are the resolvers of those variants, which the start-up of a static binary calls all.
# Names defined more than once by the C library's local helpers are left out: they would pull
# in whole objects that a run never enters. A name the link cannot find is passed over,
# so the list only needs renewing when the hot code has moved a long way.
set -euo pipefail
export LC_ALL=C

here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$here/build-order}")  # absolute: the runs below happen elsewhere
out=$here/cmake/small_run_functions.txt
corpus=$here/tests/data/corpus

command -v valgrind >/dev/null || { echo "small_run_functions: valgrind is needed" >&2; exit 1; }
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKAVSOL_TESTS=OFF >/dev/null
cmake --build "$build" --target kavsol >/dev/null
kavsol=$build/kavsol

work=$(mktemp -d "${TMPDIR:-/tmp}/kavsol-order-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The 1 KB file of bench/run.sh: the corpus files one after the other, the first 1024 bytes.
for set in canterbury calgary; do
  for path in "$corpus/$set"/*; do
    name=$(basename "$path")
    [[ -f $path && $name != SHA1SUM && $name != README* ]] || continue
    cat "$path"
  done
done >"$work/stream.bin"
head -c 1024 "$work/stream.bin" >"$work/k1.bin"

cd "$work"
run=0
profile() {
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/run.$run" "$@" \
    >/dev/null 2>&1 || true
  grep -hE '^c?fn=\([0-9]+\) ' "$work/run.$run" | sed -E 's/^c?fn=\([0-9]+\) //' |
    grep -v '^0x' | grep -v '^(below main)$' | sort -u | sed "s/^/$run\t/" >>"$work/seen.tsv"
  run=$((run + 1))
}
: >seen.tsv
for m in b s h a f n m; do
  rm -f k.sol && rm -rf x && mkdir x
  profile "$kavsol" a "-m$m" k1.bin k.sol
  profile "$kavsol" x k.sol x
done
profile "$kavsol"

# (A clone of a function, name.isra.0 and the like, has a section of its own in each object
# that made one: those may all come.)
nm "$kavsol" | awk 'NF == 3 {print $3}' | sort | uniq -d | grep -v '\.' >duplicates.txt || true
nm "$kavsol" | awk 'NF == 3 {print $1 "\t" $3}' >symbols.tsv

# Ranked: first what both -mb runs execute, then what x -mb alone does, then a -mb alone,
# then the rest; within each, the functions more runs execute first (the start-up leads),
# then by name. The start-up functions that callgrind names otherwise or runs differently
# from a real processor (the look-up of the kernel's clock functions, which valgrind does not
# offer) are put first by name.
awk -F'\t' '{ n[$2]++; if ($1 == 0) a[$2] = 1; if ($1 == 1) x[$2] = 1 }
            END { for (f in n) {
                    g = (f in a) && (f in x) ? 0 : (f in x) ? 1 : (f in a) ? 2 : 3
                    printf "%d\t%d\t%s\n", g, 1000 - n[f], f } }' seen.tsv |
  sort -t$'\t' -k1,1n -k2,2n -k3,3 | cut -f3 >ranked.txt
{
  printf '%s\n' _start __libc_start_main __libc_start_call_main _init _fini frame_dummy \
    register_tm_clones deregister_tm_clones __do_global_dtors_aux _dl_relocate_static_pie \
    __libc_setup_tls _dl_aux_init __libc_init_secure __tunables_init _dl_non_dynamic_init \
    _dl_new_object _dl_setup_hash _dl_lookup_symbol_x do_lookup_x check_match __getrlimit \
    ___pthread_mutex_lock ___pthread_mutex_unlock __lll_elision_init exit __run_exit_handlers \
    _exit _IO_cleanup
  cat ranked.txt
} | grep -vxFf duplicates.txt >ranked_all.txt || true
mv ranked_all.txt ranked.txt

# The resolvers the start-up calls, named by the symbols at their addresses.
readelf -rW "$kavsol" | awk '/IRELATIV/ {print $NF}' | sed 's/^0*//' >resolvers.txt
awk -F'\t' 'NR == FNR {want[$1] = 1; next} { a = $1; sub(/^0*/, "", a); if (a in want) print $2 }' \
  resolvers.txt symbols.tsv | grep -vxFf duplicates.txt | sort -u >resolver_names.txt || true

# The newer variants of the string functions valgrind had run in their place.
awk -F'\t' '{print $2}' symbols.tsv | sort -u >names.txt
: >variants.txt
while read -r f; do
  base=
  case $f in
    *_avx2_movbe) base=${f%_avx2_movbe}; set -- _evex_movbe ;;
    *_avx2_unaligned_erms)
      base=${f%_avx2_unaligned_erms}; set -- _avx512_unaligned_erms _evex_unaligned_erms ;;
    *_avx_unaligned_erms)
      base=${f%_avx_unaligned_erms}; set -- _avx512_unaligned_erms _evex_unaligned_erms ;;
    *_avx2) base=${f%_avx2}; set -- _evex _avx512 ;;
    *_sse2_unaligned) base=${f%_sse2_unaligned}; set -- _evex _avx512 ;;
  esac
  [[ -n $base ]] || continue
  for suffix in "$@"; do
    grep -qxF "$base$suffix" names.txt && echo "$base$suffix" >>variants.txt
  done
done <ranked.txt

{
  echo "# The functions a small run executes, in link order (bench/small_run_functions.sh)."
  cat resolver_names.txt variants.txt ranked.txt | awk '!seen[$0]++'
} >"$out"
echo "small_run_functions: $(($(wc -l <"$out") - 1)) functions in $out" >&2
