#!/usr/bin/env bash
# Creates the Wine prefix that every sandbox is cloned from. Usage: template.sh <folder>
set -euo pipefail
. "$(dirname "$0")/enter.sh"

# As in a sandbox: Wine sees the same user, and nothing leaves the machine.
[ $$ = 1 ] || exec "${namespaces[@]}" "$0" "$@"
prepare_namespaces "$1"

export WINEARCH=win32
wineboot --init
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
wine winecfg -v win10
wineserver --wait

echo disable >"$WINEPREFIX/.update-timestamp"
rm -rf "$1/tmp" "$WINEPREFIX/wineserver"
