#!/bin/sh
# The Debian package as CPack makes it from this build: its dependencies are
# computed from the binaries, it unpacks (dpkg -x) into a scratch root with the
# program, orvo-convert, the menu entry, the icons, the guide, the manual pages,
# the copyright file and the changelog, its own orvo-convert converts a file,
# and lintian reports no error. lintian's report is printed in full.
#   package_test.sh BUILD-FOLDER
set -eu
build="$1"
package=orvo-file-conversion-utility
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 \
    || { cat "$scratch/cpack.log" >&2; fail "cpack did not make the package"; }
set -- "$scratch"/out/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "not one package: $*"
deb="$1"

# Control fields
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package is $(field Package)"
has() {  # field, package names...
    list=", $(field "$1")"; name="$1"; shift
    for wanted in "$@"; do
        case "$list" in *", $wanted"*) ;; *) fail "$name lacks $wanted: $(field "$name")" ;; esac
    done
}
# computed from the links, and the X libraries that the framework opens at run time
has Depends libc6 libstdc++6 libavformat libavcodec libswresample libflac libvorbisfile libfontconfig1 libfreetype6 libpng16 \
    libx11-6 libxext6 libxrandr2
has Recommends zenity fonts-wqy-microhei "fonts-noto-core | fonts-indic" fonts-symbola

# Contents, below /usr only
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$' && fail "files outside /usr"
root="$scratch/root"
dpkg -x "$deb" "$root"
usr="$root/usr"
doc="$usr/share/doc/$package"
for program in orvo-file-conversion-utility orvo-convert; do
    [ -x "$usr/bin/$program" ] || fail "no $program in /usr/bin"
    gzip -dc "$usr/share/man/man1/$program.1.gz" 2>/dev/null | grep -q '^\.TH ' || fail "no manual page for $program"
done

entry="$usr/share/applications/$package.desktop"
[ -f "$entry" ] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "desktop entry is not valid"
entry_field() { sed -n "s/^$1=//p" "$entry" | head -1; }
[ -x "$usr/bin/$(entry_field Exec | cut -d' ' -f1)" ] || fail "Exec does not name a packaged program"
icon=$(entry_field Icon)
for size in 16 32 48 64 128 256 512; do
    file="$usr/share/icons/hicolor/${size}x$size/apps/$icon.png"
    [ "$(identify -format '%wx%h' "$file" 2>/dev/null)" = "${size}x$size" ] || fail "no ${size}x$size icon $icon"
done

pages=$(pdfinfo "$doc/user-guide.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
[ "${pages:-0}" -ge 3 ] || fail "no user guide of a few pages in $doc"
grep -q '^License: GPL-3$' "$doc/copyright" && grep -q '/usr/share/common-licenses/GPL-3' "$doc/copyright" \
    || fail "no GPL-3 copyright file in $doc"
head -1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || fail "copyright file is not machine-readable"
gzip -dc "$doc/changelog.gz" | head -1 | grep -q "^$package ($(field Version)) " \
    || fail "changelog does not start with this version"

# The packaged (stripped) command converts: 48 kHz 24-bit stereo in, 44.1 kHz 16-bit stereo out.
mkdir "$scratch/out/wav"
sox -n -r 48000 -b 24 -c 2 "$scratch/Test Tone.wav" synth 0.5 sine 440 2>/dev/null
"$usr/bin/orvo-convert" -o "$scratch/out/wav" "$scratch/Test Tone.wav" >/dev/null || fail "packaged orvo-convert failed"
result="$scratch/out/wav/TestTone.wav"
[ "$(soxi -r "$result") $(soxi -b "$result") $(soxi -c "$result")" = "44100 16 2" ] || fail "packaged orvo-convert wrote no 44.1 kHz 16-bit stereo file"

# lintian: any error fails; warnings and the rest are shown.
lintian --info "$deb" >"$scratch/lintian.log" 2>&1 || true
echo "lintian:"
grep -v '^N:' "$scratch/lintian.log" | grep -v 'running with root privileges' || echo "(nothing to report)"
grep -q '^E:' "$scratch/lintian.log" && fail "lintian reports errors"
echo "ok: $(basename "$deb"): $(dpkg-deb -c "$deb" | grep -vc '/$') files, a $pages-page guide, a working orvo-convert, no lintian error"
