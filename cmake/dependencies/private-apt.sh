# Sourced by the scripts that fetch from Debian what the machine's own apt entries do not list.

# Enters a temporary folder, and derives entries there from the machine's own, so that no system
# file changes. Usage: use_private_apt <format of an entry> [filters for apt-get indextargets]
use_private_apt() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  cd "$work"
  mkdir -p apt/parts apt/lists/partial apt/cache
  apt-get indextargets --format "$@" 'Created-By: Packages' 'Origin: Debian' 'Component: main' |
    sort -u >apt/parts/sources.list
  private_apt update
}

private_apt() {
  apt-get -o Dir::Etc::sourcelist=/dev/null -o "Dir::Etc::sourceparts=$work/apt/parts" \
    -o "Dir::State::lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" "$@"
}
