#!/bin/sh
# Installs what is missing, builds, and starts the program. Arguments go to
# the program, e.g. scripts/run.sh --verbose
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh >/dev/null
exec build/src/vexaro-tools "$@"
