#!/bin/sh
# Benchmark (not a test): a sample library of a few thousand short files in
# folders (kits, instruments, effects) put on a card twice, as a user re-syncs
# it: once with --keep-folders and a names map, then, with one file added,
# again with the same map and --update. Prints the files, folders and
# counters of the first run, how many names stayed, how many files the second
# run converted, and the time of both runs.
#   ORVO_CONVERT    the binary (default: build/release/bin/orvo-convert, built if missing)
#   ORVO_BENCH_DIR  scratch folder (default: a temporary one)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
tool=${ORVO_CONVERT:-$root/build/release/bin/orvo-convert}

if [ ! -x "$tool" ]; then
    cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$root/build/release" -j"$(nproc)" --target orvo-convert >/dev/null
fi

work=${ORVO_BENCH_DIR:-$(mktemp -d)}
cd "$work"
rm -rf Library card map.csv
mkdir -p base card

# A handful of 0.1 s sources in the layouts libraries use, copied under the
# names that libraries give their samples.
echo "Making the library in $work ..." >&2
sox -n -r 44100 -b 16 -c 1 base/m44.wav synth 0.1 sine 60
sox -n -r 48000 -b 24 -c 2 base/s48.wav synth 0.1 sine 440
sox -n -r 96000 -b 24 -c 2 base/s96.wav synth 0.1 noise gain -12
sox -n -r 22050 -b 16 -c 1 base/m22.aiff synth 0.1 square 220 gain -6
sox base/s48.wav base/s48.flac

put() {  # source, path below Library
    mkdir -p "Library/$(dirname "$2")"
    cp "base/$1" "Library/$2"
}

n2() { printf '%02d' "$1"; }
for kit in "Acoustic Studio Kit" "Acoustic Room Kit" "Vintage Drum Machine 808" "Vintage Drum Machine 909" \
           "Vintage Drum Machine Linn" "Electronic Kit Hard" "Electronic Kit Soft" "Jazz Brushes Kit" \
           "Rock Kit Dry" "Rock Kit Ambient" "Hip Hop Kit Dusty" "Hip Hop Kit Clean" "Trap Kit" \
           "Lo-Fi Kit" "Orchestral Percussion" "Latin Percussion" "African Percussion" "Industrial Kit"; do
    for i in $(seq 1 10); do
        put m44.wav "Drums/$kit/Kick $(n2 $i).wav"
        put m44.wav "Drums/$kit/Snare $(n2 $i).wav"
        put s48.wav "Drums/$kit/Hihat Closed $(n2 $i).wav"
    done
    for i in $(seq 1 6); do
        put s48.wav "Drums/$kit/Hihat Open $(n2 $i).wav"
        put s48.wav "Drums/$kit/Clap $(n2 $i).wav"
        put m44.wav "Drums/$kit/Round Robin/Kick RR$i.wav"
        put m44.wav "Drums/$kit/Round Robin/Snare RR$i.wav"
    done
    for t in Hi Mid Low; do
        for i in 1 2 3; do put m22.aiff "Drums/$kit/Tom $t $i.aiff"; done
    done
done
for patch in "Fingered Bass" "Picked Bass" "Slap Bass" "Fretless Bass" "Synth Bass Saw" "Synth Bass Square" \
             "Sub Bass" "Acid Bass" "Upright Bass" "FM Bass"; do
    for oct in 1 2; do
        for note in C Cs D Ds E F Fs G Gs A As B; do put s48.flac "Bass/$patch/$patch $note$oct.flac"; done
    done
done
for inst in "Grand Piano" "Upright Piano" "Electric Piano Mk1" "Electric Piano Mk2" "Organ Drawbar" "Organ Rock" \
            "Clavinet" "Harpsichord"; do
    for oct in 2 3 4; do
        for note in C Cs D Ds E F Fs G Gs A As B; do put s96.wav "Keys/$inst/$inst $note$oct.wav"; done
    done
done
for inst in "Violin Section" "Viola Section" "Cello Section" "Contrabass Section" "Solo Violin" "Solo Cello" \
            "Trumpet" "Trombone" "French Horn" "Tuba" "Brass Ensemble" \
            "Nylon Guitar" "Steel Guitar" "Electric Guitar Clean" "Electric Guitar Muted" "Jazz Guitar" "Twelve String"; do
    for oct in 2 3 4; do
        for note in C Cs D Ds E F Fs G Gs A As B; do put m44.wav "Instruments/$inst/$inst $note$oct.wav"; done
    done
done
for genre in House Techno "Drum and Bass" "Hip Hop" Funk Disco Breakbeat Dub Garage Ambient; do
    for i in $(seq 1 20); do put s48.wav "Loops/$genre/$genre Loop $((90 + i * 2)) BPM $(n2 $i).wav"; done
done
for pad in "Warm Pad" "Dark Pad" "Choir Pad" "String Pad" "Glass Pad" "Sweep Pad" "Noise Pad" "Analog Pad"; do
    for i in $(seq 1 12); do put s48.wav "Pads/$pad/pad_$(echo "$pad" | tr 'A-Z ' 'a-z_')$(n2 $i).wav"; done
done
for cat in Risers Downlifters Impacts Sweeps Whooshes Glitches Atmospheres Foley; do
    for i in $(seq 1 30); do put s48.wav "FX/$cat/$cat $(n2 $i).wav"; done
done
for who in "Female Vocal" "Male Vocal" "Choir"; do
    for phrase in "Ooh" "Aah" "Hey" "Yeah" "Chant"; do
        for i in $(seq 1 8); do put s48.wav "Vocals/$who/$phrase/$who $phrase $i.wav"; done
    done
done

files=$(find Library -type f | wc -l)
folders=$(find Library -mindepth 1 -type d | wc -l)
echo "Library: $files files in $folders folders" >&2

seconds() { python3 -c 'import sys; print("%.2f" % float(sys.argv[1]))' "$1"; }
now() { date +%s.%N; }

start=$(now)
"$tool" --keep-folders --names-map map.csv -o card Library >first.out 2>first.err
first=$(python3 -c "import sys; print('%.2f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$start" "$(now)")
outputs=$(find card -type f -name '*.wav' | wc -l)
counters=$(find card -type f -name '*~*' | wc -l)
folder_counters=$(find card -mindepth 1 -type d -name '*~*' | wc -l)
cut_names=$(python3 - map.csv <<'PY'
import csv, os, sys
n = 0
for r in csv.DictReader(open(sys.argv[1], newline="")):
    stem = os.path.splitext(os.path.basename(r["input"]))[0]
    n += r["output"][:-4] != "".join(c for c in stem if c not in ' "*+,/:;<=>?.\\[]|')[:8]
print(n)
PY
)
cp map.csv map1.csv

put s48.wav "Drums/Trap Kit/Kick 11.wav"
start=$(now)
"$tool" --keep-folders --names-map map.csv --update -o card Library >second.out 2>second.err
second=$(python3 -c "import sys; print('%.2f' % (float(sys.argv[2]) - float(sys.argv[1])))" "$start" "$(now)")

stayed=$(python3 - map1.csv map.csv <<'PY'
import csv, sys
a = {r["input"]: r["path"] for r in csv.DictReader(open(sys.argv[1], newline=""))}
b = {r["input"]: r["path"] for r in csv.DictReader(open(sys.argv[2], newline=""))}
print("%d of %d" % (sum(1 for i in a if b.get(i) == a[i]), len(a)))
PY
)

echo "first run (--keep-folders --names-map): $outputs outputs of $files files, $(find card -mindepth 1 -type d | wc -l) folders, ${first} s"
echo "  file names with a counter: $counters ($(python3 -c "print('%.1f' % (100 * $counters / $outputs))") %), folders with a counter: $folder_counters"
echo "  file names other than the plain name: $cut_names"
echo "  $(tail -n 1 first.err)"
echo "second run (one file added, --update): ${second} s"
echo "  $(tail -n 1 second.err)"
echo "  names that stayed: $stayed"
echo "  converted: $(grep '^Converted' second.out | sed 's/^Converted //')"
