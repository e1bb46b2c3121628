#!/bin/sh
# Installs what is missing (make included), builds and runs every test.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
exec make test
