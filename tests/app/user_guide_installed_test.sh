#!/bin/sh
# "Open User Guide" from an installation: the build installed into a scratch
# prefix, the user-guide test program copied into its bin folder beside the
# installed program, and run there; it expects the installed guide.
#   user_guide_installed_test.sh BUILD-FOLDER TEST-PROGRAM [gtest options]
set -eu
build="$1"; program="$2"; shift 2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/orvo-file-conversion-utility" ] || { echo "FAIL: nothing installed" >&2; exit 1; }
cp "$program" "$prefix/bin/"
ORVO_EXPECTED_GUIDE="$prefix/share/doc/orvo-file-conversion-utility/user-guide.pdf" \
    "$prefix/bin/$(basename "$program")" "$@"
