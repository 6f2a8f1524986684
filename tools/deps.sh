#!/bin/sh
# Installs the Debian packages named on the command line that are missing.
# As root they are installed with apt-get; otherwise the exact command is printed
# and the script fails, so nothing half-configured is built.
#
# A package counts as installed when it is installed for the build's architecture (or is
# of architecture all): with a second architecture, dpkg lists one instance for each. A
# name with an architecture (libncurses-dev:arm64) asks for that one.
native=$(dpkg --print-architecture)
missing=""
for p in "$@"; do
  case $p in
    *:*) want=${p##*:} ;;
    *) want=$native ;;
  esac
  dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$p" 2>/dev/null |
    grep -qx -e "$want installed" -e "all installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || exit 1
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing || exit 1
else
  echo "Missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install$missing" >&2
  exit 1
fi
