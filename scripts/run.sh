#!/bin/sh
# Installs what the program is missing, builds it (only what changed) and
# starts it, as the user who calls it: run it as yourself, not with sudo. Root
# is asked for (with sudo, or su where sudo is not installed) only to install
# missing packages.
# Arguments go to the program, e.g. scripts/run.sh --verbose
set -eu
cd "$(dirname "$0")/.."
root_dir=$(pwd)

if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    echo "Run scripts/run.sh as yourself, without sudo: it builds and starts the" >&2
    echo "program as you, and asks for sudo only to install missing packages." >&2
    exit 1
fi

# How to run a command as root here, for the messages below.
if command -v sudo >/dev/null 2>&1; then
    as_root() { echo "sudo $1"; }
else
    as_root() { echo "su -c '$1'"; }
fi

if ! scripts/install-deps.sh --check --program >/dev/null; then
    if [ "$(id -u)" -eq 0 ]; then
        scripts/install-deps.sh --program
    elif command -v sudo >/dev/null 2>&1; then
        echo "Installing the missing packages needs root: asking sudo." >&2
        sudo -- "$root_dir/scripts/install-deps.sh" --program
    elif command -v su >/dev/null 2>&1 && [ -t 0 ]; then
        echo "Installing the missing packages needs root: su asks for root's password." >&2
        su -c 'exec "$0" --program' root "$root_dir/scripts/install-deps.sh"
    else
        scripts/install-deps.sh --check --program >&2 || true
        echo "Install them as root, in $root_dir, with:" >&2
        echo "    $(as_root "scripts/install-deps.sh --program")" >&2
        exit 1
    fi
fi

# A build left by another user (an earlier run as root) cannot be written to.
if [ -e build ] && [ -n "$(find build ! -user "$(id -u)" -print -quit 2>/dev/null)" ]; then
    echo "build/ holds files of another user, probably from an earlier run as root." >&2
    echo "Give it back to you as root, in $root_dir, with:" >&2
    echo "    $(as_root "chown -R $(id -un): build")" >&2
    echo "then run scripts/run.sh again." >&2
    exit 1
fi

[ -f build/build.ninja ] || echo "Building the program into build/: the first time takes a few minutes." >&2
# The build's output is kept out of the program's; it is shown when it fails.
mkdir -p build
if ! scripts/build.sh >build/run-build.log 2>&1; then
    tail -n 40 build/run-build.log >&2
    echo "The build failed: see $root_dir/build/run-build.log" >&2
    exit 1
fi
exec build/src/vexaro-tools "$@"
