#!/bin/sh
# Installs the Debian 12 packages the program and its tests need; does
# nothing when they are all present already. With --check it only names the
# missing ones (no root needed) and fails when there are any.
set -eu

packages="
cmake ninja-build g++ pkg-config
qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
qt6-httpserver-dev qt6-websockets-dev qt6-qpa-plugins libgl-dev
qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
qml6-module-qt-labs-folderlistmodel qml6-module-qtquick-shapes qml6-module-qttest
fonts-noto-color-emoji
iproute2 util-linux curl nmap xvfb
avahi-daemon avahi-utils
clang-14 clang libclang-rt-14-dev
"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ "${1:-}" = --check ]; then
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
