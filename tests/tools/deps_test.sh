#!/bin/sh
# tools/deps.sh against a fake dpkg database: which packages it finds missing, on a machine
# with a second architecture, and what it does about them as root and as a user.
# Usage: deps_test.sh SOURCE_DIR
set -u
deps="$1/tools/deps.sh"
fake=$(mktemp -d /tmp/folio-deps-test.XXXXXX)
trap 'rm -rf "$fake"' EXIT
failures=0

# dpkg-query -W -f=FORMAT NAME[:ARCH]...: each instance of NAME in $fake/db ("name arch
# status" lines), FORMAT's fields filled in, as dpkg-query prints them.
cat > "$fake/dpkg-query" <<'FAKE'
#!/bin/sh
format=${2#-f=}
shift 2
rc=0
for q; do
  name=${q%%:*} arch=
  case $q in *:*) arch=${q##*:} ;; esac
  found=
  while read -r n a s; do
    [ "$n" = "$name" ] && { [ -z "$arch" ] || [ "$a" = "$arch" ]; } || continue
    found=1
    line=$(printf '%s' "$format" | sed -e "s/\${Package}/$n/g" -e "s/\${Architecture}/$a/g" \
      -e "s/\${db:Status-Status}/$s/g")
    # shellcheck disable=SC2059
    printf "$line"
  done < "$FAKE_DB"
  [ -n "$found" ] || { echo "dpkg-query: no packages found matching $q" >&2; rc=1; }
done
exit $rc
FAKE
# dpkg: amd64 with the foreign architectures in FAKE_FOREIGN (arm64 unless set); the
# architectures it is asked to add are logged.
# shellcheck disable=SC2016
printf '#!/bin/sh\ncase "$1" in\n--print-foreign-architectures) echo "${FAKE_FOREIGN-arm64}" ;;\n--add-architecture|--remove-architecture) echo "dpkg $*" >> "$FAKE_LOG" ;;\n*) echo amd64 ;;\nesac\n' > "$fake/dpkg"
# shellcheck disable=SC2016
printf '#!/bin/sh\necho "$FAKE_UID"\n' > "$fake/id"
# shellcheck disable=SC2016
printf '#!/bin/sh\necho "apt-get $*" >> "$FAKE_LOG"\n' > "$fake/apt-get"
chmod +x "$fake/dpkg-query" "$fake/dpkg" "$fake/id" "$fake/apt-get"

# Each case: the database (instances separated by ';'), the packages asked for, and the
# missing ones deps.sh must name (empty: none).
while IFS='|' read -r db packages want; do
  echo "$db" | tr ';' '\n' > "$fake/db"
  # shellcheck disable=SC2086
  out=$(PATH="$fake:$PATH" FAKE_DB="$fake/db" FAKE_UID=1000 sh "$deps" $packages 2>&1)
  rc=$?
  expected=""
  [ -z "$want" ] || expected="Missing Debian packages. Install them with:
  sudo apt-get install $want"
  if [ "$out" != "$expected" ] || { [ -z "$want" ] && [ $rc != 0 ]; } ||
    { [ -n "$want" ] && [ $rc = 0 ]; }; then
    echo "FAIL: db '$db', asked '$packages': exit $rc, said:"
    echo "$out"
    echo "expected '$want' missing"
    failures=$((failures + 1))
  fi
done <<'CASES'
a amd64 installed|a|
a amd64 installed;a arm64 installed|a|
a arm64 installed;a amd64 installed|a|
a arm64 installed|a|a
a all installed|a|
a amd64 config-files;a arm64 installed|a|a
a amd64 not-installed|a|a
a amd64 installed|a b|b
a amd64 installed;a arm64 installed|a:arm64|
a amd64 installed|a:arm64|a:arm64
a amd64 installed;b arm64 installed|a b:arm64 b|b
CASES

# As root the missing packages are installed, and nothing is done when none is missing.
printf 'a amd64 installed\nb arm64 installed\n' > "$fake/db"
: > "$fake/log"
PATH="$fake:$PATH" FAKE_DB="$fake/db" FAKE_UID=0 FAKE_LOG="$fake/log" sh "$deps" a b b:arm64 \
  > /dev/null
PATH="$fake:$PATH" FAKE_DB="$fake/db" FAKE_UID=0 FAKE_LOG="$fake/log" sh "$deps" a b:arm64
log=$(cat "$fake/log")
if [ "$log" != "apt-get update -qq
apt-get install -y -qq --no-install-recommends b" ]; then
  echo "FAIL: as root, apt-get was run as:"
  echo "$log"
  failures=$((failures + 1))
fi
# Without the architecture: as a user the command adds it; as root deps.sh adds it first.
printf 'a amd64 installed\n' > "$fake/db"
out=$(PATH="$fake:$PATH" FAKE_DB="$fake/db" FAKE_UID=1000 FAKE_FOREIGN= sh "$deps" a:arm64 2>&1)
if [ "$out" != "Missing Debian packages. Install them with:
  sudo dpkg --add-architecture arm64 && sudo apt-get update && sudo apt-get install a:arm64" ]; then
  echo "FAIL: without arm64, as a user: $out"
  failures=$((failures + 1))
fi
: > "$fake/log"
PATH="$fake:$PATH" FAKE_DB="$fake/db" FAKE_UID=0 FAKE_LOG="$fake/log" FAKE_FOREIGN= \
  sh "$deps" a:arm64 b:arm64 > /dev/null
if [ "$(head -1 "$fake/log")" != "dpkg --add-architecture arm64" ] ||
  [ "$(grep -c add-architecture "$fake/log")" != 1 ]; then
  echo "FAIL: without arm64, as root, the log was:"
  cat "$fake/log"
  failures=$((failures + 1))
fi

# --optional never fails: as a user, or as root when apt-get cannot install; as root it
# takes back the architecture it added.
printf '#!/bin/sh\nexit 100\n' > "$fake/apt-get"
for uid in 1000 0; do
  : > "$fake/log"
  if ! PATH="$fake:$PATH" FAKE_DB="$fake/db" FAKE_UID=$uid FAKE_LOG="$fake/log" FAKE_FOREIGN= \
    sh "$deps" --optional b:arm64 > /dev/null 2>&1; then
    echo "FAIL: --optional as uid $uid failed"
    failures=$((failures + 1))
  fi
done
if [ "$(cat "$fake/log")" != "dpkg --add-architecture arm64
dpkg --remove-architecture arm64" ]; then
  echo "FAIL: a failed --optional install as root left the log:"
  cat "$fake/log"
  failures=$((failures + 1))
fi

[ $failures = 0 ] && echo "all cases passed"
exit $((failures != 0))
