#!/usr/bin/env bash
# Runs a Windows program in a Wine prefix, a network and a process table of its own, all of which
# are gone afterwards. Usage: run.sh <program.exe> [arguments]
#
# The program runs from C:\Tessaly\bin, beside copies of the DLL, the test bed's deployment.xml and
# the stand-in programs, so it may change any of them.
set -euo pipefail
testbed=$(cd "$(dirname "$0")/.." && pwd)
. "$testbed/sandbox/enter.sh"
. "$testbed/sandbox/peers.sh"

if [ $$ != 1 ]; then
  : "${K7_WINE_TEMPLATE:?start this through ./dev}"
  # Beside the template, because hard links cannot cross file systems.
  K7_SANDBOX=$(mktemp -d "$(dirname "$K7_WINE_TEMPLATE")/sandbox-XXXXXX")
  export K7_SANDBOX
  trap 'rm -rf "$K7_SANDBOX"' EXIT
  timeout --foreground --signal=KILL "${K7_TIME_LIMIT:-${K7_DEFAULT_TIME_LIMIT:-0}}" \
    "${namespaces[@]}" "$0" "$@"
  exit
fi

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
cd "$folder"
wine "$(basename "$program")" "$@"
