#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own. The layers, from the top:
#   messages  ->  identity, processes, panels, selfupdate  ->  core  ->  store, download  ->  utils
# A file may include headers of its own folder and of any layer below. The four middle folders may
# also include each other, where one feature calls another; store and download may not. Of core, only core/context/ may name the managers above it, because the
# context owns them.
set -euo pipefail
src=${1:-$(dirname "$0")/../src}
cd "$src"

grep -rn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][a-z]+/' --include='*.h' --include='*.cpp' . |
  awk '
    BEGIN {
      rank["utils"] = 0; rank["store"] = 1; rank["download"] = 1; rank["core"] = 2
      rank["identity"] = 3; rank["processes"] = 3; rank["panels"] = 3; rank["selfupdate"] = 3
      rank["messages"] = 4
    }
    {
      split($0, at, ":"); file = substr(at[1], 3); line = at[2]
      n = split(file, parts, "/"); if (n < 2) next  # the DLL entry sits above every layer
      from = parts[1]
      header = $0; sub(/^[^<"]*[<"]/, "", header); sub(/[>"].*$/, "", header)
      split(header, hparts, "/"); to = hparts[1]
      if (!(to in rank)) next  # a third-party or system header
      if (!(from in rank)) { print file ":" line ": " from " is not a known layer"; bad = 1; next }
      allowed = to == from || rank[to] < rank[from] || rank[to] == rank["identity"] && rank[from] == rank[to]
      if (from == "core" && rank[to] > rank["core"] && parts[2] == "context") allowed = 1
      if (!allowed) { print file ":" line ": " from " may not include " header; bad = 1 }
    }
    END { exit bad }
  '
