#!/usr/bin/env bash
# Runs a Windows program in a Wine prefix, a network and a process table of its own, all of which
# are gone afterwards. Usage: run.sh <program.exe> [arguments]
#
# The program runs from C:\Tessaly\bin, beside copies of the DLL, the test bed's deployment.xml and
# the stand-in programs, so it may change any of them.
#
# Wine's own server can crash under load, with its line or, when the crash comes where it cannot
# print, without a word. Then every Wine process of the sandbox that waits through it waits for
# good, and one that does not ends at its next call with status 0, as if it passed. So the sandbox
# ends at once and the program runs once more in a new one; a second crash fails. A line says so,
# naming the program by K7_SUITE if set, and goes to the file K7_RERUNS as well if that is set,
# since a suite that passes shows no output of its own.
set -euo pipefail
testbed=$(cd "$(dirname "$0")/.." && pwd)
. "$testbed/sandbox/enter.sh"
. "$testbed/sandbox/peers.sh"

# What Wine's server prints as it crashes, on the error output it was started with.
server_crash="wineserver crashed"

# Runs the program in a new sandbox. Sets `crash` to how its server crashed, if it did.
run_sandbox() {
  # Beside the template, because hard links cannot cross file systems.
  K7_SANDBOX=$(mktemp -d "$(dirname "$K7_WINE_TEMPLATE")/sandbox-XXXXXX")
  export K7_SANDBOX
  local status=0
  timeout --foreground --signal=KILL "${K7_TIME_LIMIT:-${K7_DEFAULT_TIME_LIMIT:-0}}" \
    "${namespaces[@]}" "$0" "$@" || status=$?
  crash=$(cat "$K7_SANDBOX/crashed" 2>/dev/null) || crash=
  rm -rf "$K7_SANDBOX"
  return $status
}

tell() {
  printf 'run.sh: %s\n' "$1" >&2
  [ -z "${K7_RERUNS:-}" ] || printf '%s\n' "$1" >>"$K7_RERUNS"
}

if [ $$ != 1 ]; then
  : "${K7_WINE_TEMPLATE:?start this through ./dev}"
  trap 'rm -rf "${K7_SANDBOX:-}"' EXIT
  name=${K7_SUITE:-$*}
  status=0
  run_sandbox "$@" || status=$?
  [ -n "$crash" ] || exit $status
  tell "$name: Wine's own server crashed ($crash), so it runs once more"
  status=0
  run_sandbox "$@" || status=$?
  [ -n "$crash" ] || exit $status
  tell "$name: Wine's own server crashed again ($crash), so it fails"
  exit 1
fi

# Starts the prefix's server with its error output read by a process of this script, which copies
# it on, and on the server's crash writes its line to the file "crashed" and ends. It also ends when
# the server has.
start_server() {
  local output=$K7_SANDBOX/server-output line
  mkfifo "$output"
  {
    while IFS= read -r line || [ -n "$line" ]; do
      printf '%s\n' "$line" >&2
      if [[ $line == *"$server_crash"* ]]; then
        printf '"%s"\n' "$line" >"$K7_SANDBOX/crashed"
        exit
      fi
    done
  } <"$output" &
  server_watch=$!
  # It returns once it serves, and only the server keeps the pipe open.
  wineserver 2>"$output"
}

# From here on this is process 1 of the sandbox: when it ends, every other process ends with it.
program=$1
shift
bin=$(dirname "$program")
prepare_namespaces "$K7_SANDBOX"

cp -al "$K7_WINE_TEMPLATE/prefix" "$WINEPREFIX"
# Wine rewrites the registry in place, which would go through a hard link.
cp --remove-destination "$K7_WINE_TEMPLATE"/prefix/*.reg "$WINEPREFIX"

folder=$WINEPREFIX/drive_c/Tessaly/bin
mkdir -p "$folder"
cp "$program" "$testbed/deployment.xml" "$folder"
for built in K7Container_BL.dll standins; do
  [ ! -e "$bin/$built" ] || cp -r "$bin/$built" "$folder"
done

start_peers
start_server
cd "$folder"
wine "$(basename "$program")" "$@" &
running=$!
ended=
wait -n -p ended "$running" "$server_watch" || true
if [ "$ended" = "$running" ]; then
  # What the server printed before the program ended, a crash too, is read once its output closes.
  # With a signal named, it sends it and returns, where plain -k waits for the server to end.
  wineserver -k9 2>/dev/null || true
  wait "$server_watch" || true
elif [ "$ended" = "$server_watch" ] && [ ! -e "$K7_SANDBOX/crashed" ]; then
  # By itself the server ends only after every Wine program of the sandbox, Wine's own services
  # last, so an end that comes first is a crash where it could not print.
  echo "it ended without a word while the program ran" >"$K7_SANDBOX/crashed"
fi
[ ! -e "$K7_SANDBOX/crashed" ] || exit 1
wait "$running"
