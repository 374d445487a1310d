#!/bin/sh
# Makes the guide's PDF: make-pdf.sh RST2PDF SOURCE STYLESHEET OUTPUT.
# rst2pdf reports markup errors but still writes a PDF with a gap where the
# faulty part was; here any such report fails the build.
set -eu
rst2pdf="$1" source="$2" style="$3" output="$4"
log=$(mktemp)
trap 'rm -f "$log" "$output.part"' EXIT

"$rst2pdf" --compressed --stylesheets="$style" -o "$output.part" "$source" 2>"$log" || { cat "$log" >&2; exit 1; }
if grep -E '\((WARNING|ERROR|SEVERE)/[0-9]\)|\[(WARNING|ERROR)\]' "$log" >&2; then
    echo "make-pdf.sh: $source has errors" >&2
    exit 1
fi
mv "$output.part" "$output"
