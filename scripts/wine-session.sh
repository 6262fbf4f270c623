# Sourced by the scripts that run Windows programs: one headless X display and
# one persistent wine server for the whole session, in a prefix of the build
# tree's own, so that each program start costs well under a second.

wine_session_start() {
    local prefix=$1
    export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    export OD_WINEPREFIX=$prefix
    if [ -z "${OD_XVFB_PID:-}" ]; then
        local display
        for display in $(seq 91 120); do
            [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ] || break
        done
        Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
        OD_XVFB_PID=$!
        export DISPLAY=":$display"
        for _ in $(seq 1 50); do
            [ -e "/tmp/.X11-unix/X$display" ] && break
            sleep 0.1
        done
    fi
    mkdir -p "$(dirname "$prefix")"
    if [ ! -f "$prefix/system.reg" ]; then
        echo "wine: creating prefix $prefix"
        wineboot -i >/dev/null 2>&1 || true
        wineserver -w
    fi
    wineserver -p >/dev/null 2>&1 || true
    # Start the prefix's background services now, detached from any output
    # pipe: started by the first test they would inherit its pipes and keep
    # ctest waiting for them to close.
    wine wineboot.exe --init </dev/null >/dev/null 2>&1 || true
    trap wine_session_stop EXIT
}

wine_session_stop() {
    if [ -n "${WINEPREFIX:-}" ]; then
        wineserver -k >/dev/null 2>&1 || true
    fi
    if [ -n "${OD_XVFB_PID:-}" ]; then
        kill "$OD_XVFB_PID" 2>/dev/null || true
        wait "$OD_XVFB_PID" 2>/dev/null || true
        unset OD_XVFB_PID
    fi
}
