#!/usr/bin/env bash
# Makes the fuzz targets' seed corpora under fuzz/corpus/<target>/ with the kavsol binary:
# small archives of every method (whole, or their data behind the header, as each target
# takes its input), a few damaged ones, and table descriptions.
#
#   fuzz/make_seeds.sh [path/to/kavsol] [path/to/corpus]
#
# The samples are cut from the Canterbury and Calgary files and get a fixed time stamp, so
# that the same binary makes the same seeds.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
kavsol="$(realpath "${1:-$here/../build/kavsol}")"
corpus="$(realpath "${2:-$here/../tests/data/corpus}")"
out="$here/corpus"
export TZ=UTC LANG=C LANGUAGE=

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

byte() { printf "\\$(printf '%03o' "$1")"; }

# The samples.
head -c 1500 "$corpus/canterbury/grammar.lsp" > text.txt
head -c 1200 "$corpus/calgary/obj1" > binary.bin
head -c 1500 "$corpus/calgary/pic" | tail -c 700 > picture.bin
{ head -c 600 /dev/zero; head -c 300 "$corpus/canterbury/xargs.1"; head -c 600 /dev/zero; } > runs.bin
printf 'hello, world\n' > tiny.txt
: > empty.dat
samples=(text.txt binary.bin picture.bin runs.bin tiny.txt empty.dat)
touch -d '2024-01-01 00:00:00' "${samples[@]}"

letters=(s h a f n b m m1 m2 m3 m4)
for sample in "${samples[@]}"; do
  for letter in "${letters[@]}"; do
    "$kavsol" a "-m$letter" "$sample" "${sample%.*}_$letter.sol" < /dev/null > /dev/null || true
  done
done

data() { tail -c +44 "$1"; }  # the bytes after the 43-byte header

rm -rf "$out"
for target in header store_decoder huff_decoder ari_decoder lzbah_decoder table_description \
              round_trip; do
  mkdir -p "$out/$target"
done

# header: a mending byte (0: nothing) and a whole archive.
for letter in "${letters[@]}"; do
  { byte 0; cat "text_$letter.sol"; } > "$out/header/text_$letter"
done
{ byte 0; cat tiny_s.sol; } > "$out/header/tiny"
{ byte 0; cat empty_s.sol; } > "$out/header/empty"
{ byte 0; head -c 10 text_b.sol; } > "$out/header/too_short"
{ byte 0; head -c 60 text.txt; } > "$out/header/not_an_archive"
{ byte 0; cat text_h.sol; printf 'x'; } > "$out/header/one_byte_more"
{ byte 3; head -c 30 text_b.sol; printf 'XXXXXXXXXXXXX'; data text_b.sol; } > "$out/header/mended_name"
# Stored names that are, or hold, the temporary name (3: size and check byte mended).
{ byte 3; head -c 31 text_s.sol; printf 'KAVP$$$.$$$ '; data text_s.sol; } > "$out/header/temporary_name"
{ byte 3; head -c 31 text_s.sol; printf 'VKAVP$$$.$$$'; data text_s.sol; } \
  > "$out/header/temporary_name_inside"
{ byte 3; head -c 31 text_s.sol; printf '..\\KAVP$$$.$'; data text_s.sol; } \
  > "$out/header/parent_and_temporary_name"

# The decoders: the data behind the header.
for sample in text binary tiny empty; do data "${sample}_s.sol" > "$out/store_decoder/$sample"; done
for sample in text binary runs; do
  data "${sample}_h.sol" > "$out/huff_decoder/$sample"
  data "${sample}_a.sol" > "$out/ari_decoder/$sample"
done
# lzbah_decoder: the mode byte (mode 3 + byte) and the stream.
declare -A modes=([f]=0 [n]=0 [b]=0 [m]=0 [m1]=1 [m2]=2 [m3]=3 [m4]=4)
for letter in f n b m m1 m2 m3 m4; do
  for sample in text picture runs; do
    { byte "${modes[$letter]}"; data "${sample}_$letter.sol"; } > "$out/lzbah_decoder/${sample}_$letter"
  done
done

# table_description: the control byte (bits 0-1 the code: 0 for 297 symbols, 1 for 18, 2 for
# 256; bit 2 blocks of 7 bytes), then the bits. A HUFF stream starts with the description of
# its 297-symbol code; then come symbols of that code.
{ byte 0; data text_h.sol; } > "$out/table_description/huff_text"
{ byte 4; data binary_h.sol; } > "$out/table_description/huff_binary_small_blocks"
# 18 symbols, set 12: 1 00001100.
{ byte 1; byte 0x86; byte 0x00; } > "$out/table_description/preset_12"
# 18 symbols, an explicit list of symbols 1 and 5 of length 1:
# 0 0 00001 1 1 00 1 01 001 (17 bits).
{ byte 1; byte 0x03; byte 0x94; byte 0x80; } > "$out/table_description/explicit_two"
# 256 symbols, differences: 0 1, width 0100, then 256 times "equal" (01).
{ byte 2; byte 0x51; for _ in $(seq 64); do byte 0x55; done; } > "$out/table_description/differences"

# round_trip: the method (index into s h a f n b m m1 m2 m3 m4) and the bytes.
for i in "${!letters[@]}"; do
  { byte "$i"; cat text.txt; } > "$out/round_trip/text_${letters[$i]}"
done
for i in 7 8 9 10; do { byte "$i"; cat picture.bin; } > "$out/round_trip/picture_${letters[$i]}"; done
{ byte 5; cat runs.bin; } > "$out/round_trip/runs_b"
{ byte 1; cat tiny.txt; } > "$out/round_trip/tiny_h"

for target in "$out"/*/; do
  echo "$(basename "$target"): $(ls "$target" | wc -l) seeds"
done
