#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under wine, in the wine
# prefix PREFIX (made on first use), as the Windows build's tests do.
#
# The wine server and wine's services are started first with their streams on /dev/null
# and without the lock's descriptor: started by the program itself they would inherit its
# streams, and a caller that reads them to the end (ctest) would wait for ever. The server
# stays for a minute after its last program, so the tests of one run share it. Nothing
# here needs a display.
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$prefix" || exit 1
(
  flock 9
  # 0: a new server, whose services are still to be started; 2: one is running.
  if wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    timeout 300 wine wineboot -i </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$prefix.lock"
exec wine "$@"
