#!/bin/sh
# Installs the Debian 12 packages that are missing; does nothing when they are
# all present already.
#   scripts/install-deps.sh [--check] [--program]
# --program: only what the program needs to build and run (scripts/run.sh);
# without it, also what the tests, the fuzz targets and the benchmarks need.
# --check: only name the missing ones (no root needed), and fail when there
# are any.
set -eu

check=false
only_program=false
for arg in "$@"; do
    case "$arg" in
    --check) check=true ;;
    --program) only_program=true ;;
    *)
        echo "usage: scripts/install-deps.sh [--check] [--program]" >&2
        exit 2
        ;;
    esac
done

# The program: the build tools, the Qt modules it links and the QML modules it
# loads (the folder dialog loads the folder-list model, the Basic style the
# shapes), libjpeg and libpng (the gallery's decoders), the platform plugins
# and the emoji font of its buttons.
program_packages="
cmake ninja-build g++ pkg-config libjpeg-dev libpng-dev
qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
qt6-qpa-plugins libgl-dev
qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
qml6-module-qt-labs-folderlistmodel qml6-module-qtquick-shapes
fonts-noto-color-emoji
"

# The tests, the fuzz targets and the benchmarks: the fake device's HTTP
# server (which needs the WebSockets module), Qt Quick Test, the network
# namespaces, a virtual display, a multicast DNS peer, libFuzzer, the plain
# tools the benchmarks compare with, and Python for the qmllint check. Also
# the fonts a desktop commonly has, ImageMagick's among them: with them
# sans-serif is Noto Sans, and the QML tests run once more with DejaVu Sans
# (tests/qml/dejavu-sans.conf), so that they pass whatever fonts a machine has.
test_packages="
qt6-httpserver-dev qt6-websockets-dev qml6-module-qttest
iproute2 util-linux curl nmap xvfb python3
avahi-daemon avahi-utils
clang-14 clang libclang-rt-14-dev
fonts-dejavu-core fonts-dejavu-extra fonts-noto-core fonts-noto-mono fonts-cantarell
fonts-liberation2 fonts-droid-fallback fonts-urw-base35
"

packages=$program_packages
$only_program || packages="$packages $test_packages"

# One query for the whole list: dpkg-query names each package it knows with
# its state, and says nothing on standard output of those it does not know.
# shellcheck disable=SC2086
installed=" $(dpkg-query -W -f='${db:Status-Status} ${Package}\n' $packages 2>/dev/null |
    sed -n 's/^installed //p' | tr '\n' ' ') "
missing=""
for p in $packages; do
    case "$installed" in
    *" $p "*) ;;
    *) missing="$missing $p" ;;
    esac
done

if $check; then
    [ -z "$missing" ] || { echo "Missing packages:$missing"; exit 1; }
    exit 0
fi

if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    # avahi-daemon is only a peer that the tests start inside their own
    # network namespace: keep the package from starting it on this machine's
    # network while it is installed.
    guard=""
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        guard=/usr/sbin/policy-rc.d
        printf '#!/bin/sh\nexit 101\n' > "$guard"
        chmod +x "$guard"
        trap 'rm -f "$guard"' EXIT
    fi
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $missing
fi
