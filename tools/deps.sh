#!/bin/sh
# Installs the Debian packages named on the command line that are missing.
# As root they are installed with apt-get; otherwise the exact command is printed
# and the script fails, so nothing half-configured is built.
#
# A package counts as installed when it is installed for the build's architecture (or is
# of architecture all): with a second architecture, dpkg lists one instance for each. A
# name with an architecture (libncurses-dev:arm64) asks for that one; as root, an
# architecture that dpkg does not have yet is added first.
#
# With --optional first (the tools for readers of other machines) the script never fails:
# what cannot be installed is named, and the build leaves those machines out.
optional=false
if [ "${1-}" = --optional ]; then
  optional=true
  shift
fi
native=$(dpkg --print-architecture)
foreign=$(dpkg --print-foreign-architectures)
missing=""
arches=""
for p in "$@"; do
  case $p in
    *:*) want=${p##*:} ;;
    *) want=$native ;;
  esac
  dpkg-query -W -f='${Architecture} ${db:Status-Status}\n' "$p" 2>/dev/null |
    grep -qx -e "$want installed" -e "all installed" && continue
  missing="$missing $p"
  if [ "$want" != "$native" ] && ! echo "$foreign" | grep -qx "$want"; then
    case " $arches " in *" $want "*) ;; *) arches="$arches $want" ;; esac
  fi
done
[ -z "$missing" ] && exit 0

# Fails; with --optional says what is left out and succeeds, and takes back the
# architectures it added (a package source without them would fail every apt-get update).
added=""
give_up() {
  $optional || exit 1
  for arch in $added; do dpkg --remove-architecture "$arch" 2>/dev/null; done
  echo "Not installed, so readers for other machines are left out:$missing" >&2
  exit 0
}

if [ "$(id -u)" = 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  for arch in $arches; do
    dpkg --add-architecture "$arch" || give_up
    added="$added $arch"
  done
  apt-get update -qq || give_up
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing || give_up
else
  add=""
  for arch in $arches; do add="${add}sudo dpkg --add-architecture $arch && "; done
  [ -z "$add" ] || add="${add}sudo apt-get update && "
  if $optional; then
    echo "Readers for other machines are left out; they need:" >&2
  else
    echo "Missing Debian packages. Install them with:" >&2
  fi
  echo "  ${add}sudo apt-get install$missing" >&2
  $optional || exit 1
fi
