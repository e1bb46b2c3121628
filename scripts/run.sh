#!/bin/sh
# Installs what is missing (make included), builds and starts Fennow.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
exec make run
