#!/bin/sh
# Takes screenshots of Fennow's windows as a user sees them: the real style
# and pictures, a real (virtual) X server. Writes one PNG per window to the
# folder given (default docs/screenshots). Installs Xvfb when it is missing.
#   scripts/screenshots.sh [--language CODE] [FOLDER]
# takes them in one language (en, or the code of a translation: pictures
# named NAME-CODE.png); without --language in English and in German.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
languages="en de"
if [ "${1:-}" = "--language" ]; then
    languages=$2
    shift 2
fi
out=${1:-$root/docs/screenshots}

if ! command -v xvfb-run >/dev/null 2>&1; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xvfb xauth
fi

[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --target fennow_screenshots -j4

mkdir -p "$out"
out=$(cd "$out" && pwd)
# Private settings folders (as the tests have), so no user setting shows up
# and none is written.
for language in $languages; do
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
        "$root/tests/support/run-test.sh" "$build/bin/fennow_screenshots" \
        --language "$language" "$out"
done
