#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under wine, in the wine
# prefix PREFIX (made on first use), as the Windows build's tests do.
# wine-run.sh PREFIX --hold SECONDS: sets the prefix up for a run of tests: makes it if it
# is new and starts a server, with wine's services, that stays SECONDS after its last
# program. wine-run.sh PREFIX --end: ends that server.
#
# The wine server and wine's services are started first with their streams on /dev/null
# and without the lock's descriptor: started by the program itself they would inherit its
# streams, and a caller that reads them to the end (ctest) would wait for ever. Otherwise
# the server stays for a minute after its last program, so that the programs of one test
# share it; ctest holds one for its whole run (--hold, then --end): a program that starts
# just as its server goes down may fail to start. Nothing here needs a display. (No
# WINEDLLOVERRIDES: with them the services wineboot starts keep the console of later
# programs from getting any key.)
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$prefix" || exit 1
# One program of the prefix at a time: programs started together while the server comes
# up start wine's services twice, and the console then gets no keys. flock -o holds the
# lock itself, so that nothing the program starts keeps it; it ignores a Ctrl-C on the
# terminal, which wine turns into the program's console event.
trap '' INT
exec flock -o "$prefix.lock" sh -c '
  # A new prefix is made first and its server ended: a server still running from when
  # the prefix was made starts the services a second time.
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    wineserver -p60 </dev/null >/dev/null 2>&1
    timeout 300 wine wineboot -i </dev/null >/dev/null 2>&1
    wineserver -k; timeout 60 wineserver -w
  fi
  case $1 in
    --end)
      wineserver -k 2>/dev/null; timeout 60 wineserver -w; exit 0 ;;
    --hold)
      # Only a new server takes the time asked for: one still running is ended first.
      wineserver -k 2>/dev/null; timeout 60 wineserver -w
      wineserver -p"$2" </dev/null >/dev/null 2>&1 || exit 1
      exec timeout 300 wine wineboot -i </dev/null >/dev/null 2>&1 ;;
  esac
  # 0: a new server, whose services are still to be started; 2: one is running.
  if wineserver -p60 </dev/null >/dev/null 2>&1; then
    timeout 300 wine wineboot -i </dev/null >/dev/null 2>&1
  fi
  # Listing the cases of a test program (ctest does it before it runs them, with stdout on a
  # pipe) is tried up to three times while it ends with exit code 1 and prints nothing: under
  # load wine now and then ends a program it is starting so (seen once in a full test run,
  # cause not found), and a failed listing ends the whole ctest run of the Windows build,
  # which its retries of failed cases do not cover. Listing prints the same each time; a
  # listing that prints anything, or fails otherwise, is not tried again.
  case " $* " in
    *" --gtest_list_tests "*)
      for try in 1 2 3; do
        out=$(wine "$@"); status=$?
        if [ "$status" -ne 1 ] || [ -n "$out" ]; then break; fi
      done
      [ -z "$out" ] || printf "%s\n" "$out"
      exit "$status" ;;
  esac
  exec wine "$@"' sh "$@"
