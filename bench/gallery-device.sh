# shellcheck shell=sh
# Sourced by run-gallery-bench.sh and run-videos-bench.sh inside their
# namespace (not run by itself).

# Sets up the run: $work, a folder that goes at the end; a home and runtime
# folder of its own, so no run reads or writes the user's settings; a virtual
# display :$1 whose socket and lock stay inside this mount namespace, so a run
# beside another on the same machine finds its own display, as large as
# $screen (default 1280x900); and the gallery's device, the rest of the
# arguments. Returns once both serve; a device or
# display that does not start ends the run with the device's output.
start_gallery_device() { # display device-command...
    display=$1
    shift
    work=$(mktemp -d)
    xvfb="" server=""
    trap 'kill $xvfb $server 2>/dev/null || true; rm -rf "$work"' EXIT
    export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
    mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    mkdir -p /tmp/.X11-unix
    mount -t tmpfs tmpfs /tmp/.X11-unix
    Xvfb :"$display" -nolock -screen 0 "${screen:-1280x900}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=:"$display"
    "$@" >"$work/server.log" 2>&1 &
    server=$!
    i=0
    until grep -q '^serving' "$work/server.log" 2>/dev/null && [ -e /tmp/.X11-unix/X"$display" ]; do
        i=$((i + 1))
        if [ $i -gt 200 ]; then
            echo "the device or the display did not start" >&2
            cat "$work/server.log" >&2
            exit 1
        fi
        sleep 0.05
    done
}

# Runs one probe with its figures into a file; a probe that fails shows its
# last lines and returns false.
run_probe() { # figures label command...
    figures=$1 label=$2
    shift 2
    "$@" >"$figures" 2>"$work/probe.log" && return 0
    echo "the $label probe failed; its last lines:" >&2
    tail -n 20 "$work/probe.log" >&2
    return 1
}
