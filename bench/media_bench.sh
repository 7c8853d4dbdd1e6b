#!/usr/bin/env bash
# Compressed sizes of the multimedia methods (-mm, -mm1 to -mm4) and of plain LZ (-mb) against
# gzip -9 and bzip2 -9 on the media of the multimedia tests, as a Markdown table on standard
# output: the generated sound, pictures and text-with-samples files (bench/media_generator.cpp),
# the corpus's ptt5 and kennedy.xls, and, when sox, espeak-ng and ImageMagick are installed,
# the speech, synthesized sound and rendered pictures the tests make with them.
#
# Usage: bench/media_bench.sh [path/to/kavsol] [corpus directory]
# Sizes are whole files: the archive with its 43-byte header, gzip's and bzip2's output with
# theirs. Every archive is restored and compared with its file. bzip2 is installed when it
# is missing (as root).
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
kavsol="${1:-$here/build/kavsol}"
corpus="${2:-$here/tests/data/corpus}"

[[ -x "$kavsol" ]] || { echo "no kavsol binary at $kavsol (build first)" >&2; exit 1; }
kavsol="$(cd "$(dirname "$kavsol")" && pwd)/$(basename "$kavsol")"
for file in canterbury/alice29.txt canterbury/ptt5 canterbury/kennedy.xls; do
  [[ -r "$corpus/$file" ]] || { echo "no corpus file $corpus/$file" >&2; exit 1; }
done
command -v gzip >/dev/null || { echo "gzip is needed for the comparison" >&2; exit 1; }
if ! command -v bzip2 >/dev/null; then
  echo "installing bzip2 for the comparison" >&2
  apt-get update >/dev/null &&
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq bzip2 >/dev/null
fi
cxx="${CXX:-c++}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/media" "$work/tools"
notes=()

# The real media the tests make with the system's tools, made the same way; each is used
# only when the tool ran and wrote what was asked.
is_bmp() {  # file bits: an uncompressed BMP of that depth
  [[ -s "$1" && "$(head -c 2 "$1")" == BM ]] &&
    [[ "$(od -An -tu2 -j28 -N2 "$1" | tr -d ' ')" == "$2" ]] &&
    [[ "$(od -An -tu4 -j30 -N4 "$1" | tr -d ' ')" == 0 ]]
}
sentence="Every sample of a sound differs only a little from the one before it, so most \
differences are small numbers."
speech=()
if command -v espeak-ng >/dev/null && command -v sox >/dev/null &&
   (cd "$work/tools" && espeak-ng -w spoken.wav "$sentence") 2>/dev/null; then
  (cd "$work/tools" &&
   sox -R spoken.wav -r 11025 -b 8 "$work/media/speech8m.wav" remix 1 &&
   sox -R spoken.wav -r 11025 -b 16 "$work/media/speech16.wav" remix 1 &&
   sox -R spoken.wav -r 11025 -b 16 "$work/media/speechst.wav" remix 1 1v0.6)
  speech=("$work/media/speech8m.wav")
else
  notes+=("no speech: espeak-ng and sox are not both installed (Debian packages espeak-ng, sox)")
fi
if command -v sox >/dev/null; then
  sox -R -n -r 22050 -b 16 -c 2 "$work/media/synth16s.wav" synth 3 sine 200-1800 gain -6
else
  notes+=("no synthesized sound: sox is not installed (Debian package sox)")
fi
for bits in 8 24; do
  if [[ $bits == 8 ]]; then
    args=(-size 320x240 plasma:fractal -compress none -type palette -colors 256)
  else
    args=(-size 256x192 plasma:fractal -compress none -type truecolor)
  fi
  if command -v convert >/dev/null &&
     (cd "$work/tools" && convert -seed 7 "${args[@]}" BMP3:plasma$bits.bmp) 2>/dev/null &&
     is_bmp "$work/tools/plasma$bits.bmp" $bits; then
    mv "$work/tools/plasma$bits.bmp" "$work/media/"
  else
    notes+=("no plasma$bits.bmp: convert is not a working ImageMagick (Debian package imagemagick)")
  fi
done

# Our own media, and the corpus's.
"$cxx" -std=c++20 -O2 -I "$here" "$here/bench/media_generator.cpp" -o "$work/media_generator"
"$work/media_generator" "$work/media" "$corpus/canterbury/alice29.txt" "${speech[@]}"
cp "$corpus/canterbury/ptt5" "$corpus/canterbury/kennedy.xls" "$work/media/"

files=(sweep8m.wav sweep16m.wav sweep16s.wav speech8m.wav speech16.wav speechst.wav synth16s.wav
       shapes8.bmp shapes24.bmp plasma8.bmp plasma24.bmp ptt5 kennedy.xls textsnd.bin textpix.bin
       textspch.bin)
methods=(mm mm1 mm2 mm3 mm4 mb)
describe() {
  case "$1" in
    sweep8m.wav) echo "tone sweep, 8-bit mono" ;;
    sweep16m.wav) echo "tone sweep, 16-bit mono" ;;
    sweep16s.wav) echo "tone sweep, 16-bit stereo" ;;
    speech8m.wav) echo "speech, 8-bit mono" ;;
    speech16.wav) echo "speech, 16-bit mono" ;;
    speechst.wav) echo "speech, 16-bit stereo" ;;
    synth16s.wav) echo "sox sweep, 16-bit stereo" ;;
    shapes8.bmp) echo "shapes, 8-bit palette" ;;
    shapes24.bmp) echo "shapes, 24-bit" ;;
    plasma8.bmp) echo "plasma, 8-bit palette" ;;
    plasma24.bmp) echo "plasma, 24-bit" ;;
    ptt5) echo "corpus fax image" ;;
    kennedy.xls) echo "corpus spreadsheet" ;;
    textsnd.bin) echo "text + 8-bit sweep" ;;
    textpix.bin) echo "text + 24-bit pixels" ;;
    textspch.bin) echo "text + 8-bit speech" ;;
  esac
}
cell() { awk -v s="$1" -v n="$2" 'BEGIN { printf "%d (%.1f%%)", s, 100 * s / n }'; }

printf '| file | bytes |'
for m in "${methods[@]}"; do printf ' -%s |' "$m"; done
printf ' gzip -9 | bzip2 -9 | best filter vs -mb |\n|---|---:|'
for m in "${methods[@]}"; do printf -- '---:|'; done
printf -- '---:|---:|---|\n'
for f in "${files[@]}"; do
  [[ -f "$work/media/$f" ]] || continue
  bytes=$(stat -c %s "$work/media/$f")
  declare -A size=()
  for m in "${methods[@]}"; do
    rm -rf "$work/$f.sol" "$work/out"
    mkdir "$work/out"
    (cd "$work/media" && "$kavsol" a "-$m" "$f" "$work/$f.sol" </dev/null >/dev/null) || true
    (cd "$work" && "$kavsol" x "$f.sol" out </dev/null >/dev/null) || true
    cmp -s "$work/media/$f" "$work/out/$f" || { echo "-$m did not restore $f" >&2; exit 1; }
    size[$m]=$(stat -c %s "$work/$f.sol")
  done
  gz=$(gzip -9 -c "$work/media/$f" | wc -c)
  bz=$(bzip2 -9 -c "$work/media/$f" | wc -c)
  best=mm1
  for m in mm mm2 mm3 mm4; do ((size[$m] < size[$best])) && best=$m; done
  verdict=$(awk -v f="${size[$best]}" -v p="${size[mb]}" -v m="-$best" 'BEGIN {
    d = 100 * (f - p) / p
    if (f < p) printf "%s %.1f%% smaller", m, -d; else printf "**no gain**: %s %+.1f%%", m, d }')
  printf '| %s (%s) | %d |' "$f" "$(describe "$f")" "$bytes"
  for m in "${methods[@]}"; do printf ' %s |' "$(cell "${size[$m]}" "$bytes")"; done
  printf ' %s | %s | %s |\n' "$(cell "$gz" "$bytes")" "$(cell "$bz" "$bytes")" "$verdict"
  unset size
done
for note in "${notes[@]}"; do printf '\nNote: %s.\n' "$note"; done
