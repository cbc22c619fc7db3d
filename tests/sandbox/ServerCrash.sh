#!/usr/bin/env bash
# The sandbox's answer to a crash of Wine's own server, shown with the stand-in suite StandIn.cpp:
# the crash ends the sandbox at once, and the suite runs once more and says so; a second crash
# fails; a failure of the suite's own is neither run again nor taken for a crash.
# Usage: ServerCrash.sh <run.sh> <program>
set -euo pipefail
runner=$1 program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A case takes seconds. Its bound lies far below the sandbox's own limit, since a run that sat until
# that limit and was then run once more would pass every other check.
bound=60
export K7_TIME_LIMIT=600 K7_SUITE=sandbox/StandIn

# The stand-in suite has the sandbox's shell run this. While the file K7_CRASHES counts crashes
# left, it sends Wine's server the signal of a crash, on which the server prints its line and ends
# as it does when it crashes by itself; with K7_SILENT set, one that ends it without a word, as a
# crash where the server cannot print does. With K7_HOLD_WATCH set, the sandbox's reading of the
# server's output (its process whose input is the sandbox's file server-output) is held until the
# stand-in has ended, so that the sandbox learns of that end before it reads of the crash.
export K7_LOSE_SERVER=$work/lose-server.sh
cat >"$K7_LOSE_SERVER" <<'END'
left=$(cat "$K7_CRASHES") && [ "$left" -gt 0 ] || exit 0
echo $((left - 1)) >"$K7_CRASHES"
signal=11
[ -z "${K7_SILENT:-}" ] || signal=9
[ -n "${K7_HOLD_WATCH:-}" ] || exec wineserver -k$signal
watch= program=
for process in /proc/[0-9]*; do
  [ "$(readlink "$process/fd/0")" != "$K7_SANDBOX/server-output" ] || watch=${process#/proc/}
  [ "$(cat "$process/comm")" != sandbox_tests.e ] || program=${process#/proc/}
done
kill -STOP "$watch"
wineserver -k$signal
{
  while [ -e "/proc/$program" ]; do sleep 0.01; done
  kill -CONT "$watch"
} </dev/null &>/dev/null &
END

message="wineserver crashed, please enable coredumps (ulimit -c unlimited) and restart."
rerun="sandbox/StandIn: Wine's own server crashed (\"$message\"), so it runs once more"
silent="sandbox/StandIn: Wine's own server crashed (it ended without a word while the program ran)"
silent+=", so it runs once more"
again="sandbox/StandIn: Wine's own server crashed again (\"$message\"), so it fails"

# check <case> <test> <crashes> <status> <runs> [lines told]
# Runs the test with that many crashes to come, in a folder of its own, and writes what differs
# from the expected exit status, number of runs and lines told into <case>/faults.
check() {
  local folder=$work/$1 test=$2 crashes=$3 status=$4 runs=$5 told
  told=$(printf '%s\n' "${@:6}")
  mkdir "$folder"
  echo "$crashes" >"$folder/crashes"
  touch "$folder/told"
  local actual=0
  K7_CRASHES=$folder/crashes K7_RERUNS=$folder/told GTEST_FILTER=StandIn.$test \
    timeout $bound "$runner" "$program" sandbox/StandIn.cpp >"$folder/output" 2>&1 || actual=$?
  # The Windows programs end their lines as Windows does.
  sed -i 's/\r$//' "$folder/output"
  {
    if [ "$actual" = 124 ]; then
      echo "still running after $bound s: a run waits for its limit"
    elif [ "$actual" != "$status" ]; then
      echo "exit status $actual, where $status was expected"
    fi
    local count
    count=$(grep -c "^\[ RUN      \] StandIn.$test$" "$folder/output") || true
    [ "$count" = "$runs" ] || echo "ran $count times, where $runs was expected"
    local said
    said=$(cat "$folder/told")
    [ "$said" = "$told" ] || echo "told: '$said', where '$told' was expected"
    local line
    for line in "${@:6}"; do
      grep -qxF "run.sh: $line" "$folder/output" || echo "its output lacks: run.sh: $line"
    done
  } >"$folder/faults"
}

cases=(waiting silent alone twice failure exception)
check waiting LosesItsWineServerWhileAThreadWaits 1 0 2 "$rerun" &
K7_SILENT=1 check silent LosesItsWineServerWhileAThreadWaits 1 0 2 "$silent" &
K7_HOLD_WATCH=1 check alone LosesItsWineServerOnItsOnlyThread 1 0 2 "$rerun" &
check twice LosesItsWineServerWhileAThreadWaits 2 1 2 "$rerun" "$again" &
check failure FailsWithTheWordsOfAServerCrash 0 1 1 &
check exception RaisesAWindowsException 0 3 1 &
wait

failed=0
for case in "${cases[@]}"; do
  [ -s "$work/$case/faults" ] || continue
  failed=1
  echo "--- $case: $(paste -sd ';' "$work/$case/faults")"
  sed 's/^/    /' "$work/$case/output"
done
[ $failed = 0 ] && echo "all ${#cases[@]} cases as expected"
exit $failed
