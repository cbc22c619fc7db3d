#!/usr/bin/env bash
# Runs every benchmark, or the named one, each in a sandbox of its own.
# Usage: run.sh <bin folder> [name [arguments]]
set -euo pipefail
sandbox=$(dirname "$0")/../testbed/sandbox/run.sh
bin=$1
name=${2:-*}

for program in "$bin"/bench_$name.exe; do
  if [ ! -e "$program" ]; then
    echo "there is no benchmark named '$name'" >&2
    exit 2
  fi
  echo "== $(basename "$program" .exe)"
  "$sandbox" "$program" "${@:3}"
done
