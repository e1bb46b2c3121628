#!/bin/sh
# Runs one test executable with a private, empty HOME and XDG folders that are
# removed afterwards, so no test sees another's files or the user's settings.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/fennow-test.XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT INT TERM
mkdir -p "$root/home" "$root/data" "$root/config" "$root/cache" "$root/runtime"
chmod 700 "$root/runtime"
HOME="$root/home"
XDG_DATA_HOME="$root/data"
XDG_CONFIG_HOME="$root/config"
XDG_CACHE_HOME="$root/cache"
XDG_RUNTIME_DIR="$root/runtime"
export HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR
: "${QT_QPA_PLATFORM:=offscreen}"
export QT_QPA_PLATFORM
"$@"
