#!/bin/sh
# Installs what is missing, builds, and starts the program, as the user who
# calls it: run it as yourself, not with sudo. Root is asked for (with sudo,
# or su where sudo is not installed) only to install missing packages.
# Arguments go to the program, e.g. scripts/run.sh --verbose
set -eu
cd "$(dirname "$0")/.."
root_dir=$(pwd)

if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    echo "Run scripts/run.sh as yourself, without sudo: it builds and starts the" >&2
    echo "program as you, and asks for sudo only to install missing packages." >&2
    exit 1
fi

if ! scripts/install-deps.sh --check >/dev/null; then
    if [ "$(id -u)" -eq 0 ]; then
        scripts/install-deps.sh
    elif command -v sudo >/dev/null 2>&1; then
        echo "Installing the missing packages needs root: asking sudo." >&2
        sudo -- "$root_dir/scripts/install-deps.sh"
    elif command -v su >/dev/null 2>&1 && [ -t 0 ]; then
        echo "Installing the missing packages needs root: su asks for root's password." >&2
        su -c 'exec "$0"' root "$root_dir/scripts/install-deps.sh"
    else
        scripts/install-deps.sh --check >&2 || true
        echo "Install them as root, e.g. with: su -c '$root_dir/scripts/install-deps.sh'" >&2
        exit 1
    fi
fi

# A build left by another user (an earlier run as root) cannot be written to.
if [ -e build ] && [ -n "$(find build ! -user "$(id -u)" -print -quit)" ]; then
    echo "build/ holds files of another user, probably from an earlier run as root." >&2
    echo "Remove it as root (e.g. sudo rm -rf '$root_dir/build') and run scripts/run.sh again." >&2
    exit 1
fi

scripts/build.sh >/dev/null
exec build/src/vexaro-tools "$@"
