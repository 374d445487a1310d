#!/bin/sh
# Installs what is missing, builds the application (Release, without the tests)
# and makes its Debian package with CPack; prints the package's path.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/app"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && cpack -G DEB) | sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p'
