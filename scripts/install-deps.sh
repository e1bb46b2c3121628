#!/bin/sh
# Installs the Debian 12 packages Fennow needs to build, run and test.
# Only what is missing is installed; nothing happens when all are present.
set -eu

PACKAGES="
cmake
g++
make
pkg-config
ccache
curl
dbus-daemon
qtbase5-dev
qtbase5-private-dev
libqt5webkit5-dev
qttools5-dev
qttools5-dev-tools
qttranslations5-l10n
python3-dev
libarchive-dev
libarchive-tools
libssl-dev
openssl
libminizip-dev
libquazip1-qt5-dev
libqt5svg5-dev
zlib1g-dev
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
