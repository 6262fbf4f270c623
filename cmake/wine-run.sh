#!/bin/sh
# Starts one Windows program under Wine for ctest. The prefix belongs to the
# build tree (never the user's own); scripts/test.sh creates it once and keeps
# a wine server and a headless display running for the whole test run.
set -e
build_dir=${OD_WINE_BUILD_DIR:-$(pwd)}
while [ ! -f "$build_dir/CMakeCache.txt" ] && [ "$build_dir" != "/" ]; do
    build_dir=$(dirname "$build_dir")
done
export WINEPREFIX="${OD_WINEPREFIX:-$build_dir/wineprefix}"
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# A test may ask for more (Wine takes them from the host environment only).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${OD_EXTRA_DLL_OVERRIDES:+;$OD_EXTRA_DLL_OVERRIDES}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
fi
if [ -z "$DISPLAY" ]; then
    exec xvfb-run -a wine "$@"
fi
exec wine "$@"
