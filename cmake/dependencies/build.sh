#!/usr/bin/env bash
# Fetches Debian's source packages of the third-party libraries and cross-builds them.
# Usage: build.sh <install prefix>
set -euo pipefail

prefix=$1
recipes=$(cd "$(dirname "$0")" && pwd)
. "$recipes/private-apt.sh"

use_private_apt 'deb-src $(REPO_URI) $(RELEASE) main'
for package in sqlite3 libcrypto++ libjsoncpp minizip pugixml; do
  private_apt source "$package"
  mv "$package"-*/ "$package"
done
patch -d libjsoncpp -p1 <"$recipes/jsoncpp-names-without-case.patch"

(cd sqlite3 && ./configure && make sqlite3.c)

cmake -S "$recipes" -B build -G Ninja --toolchain "$recipes/../toolchain.cmake" \
  -DSOURCES="$work" -DCMAKE_INSTALL_PREFIX="$prefix"
cmake --build build &
others=$!
make -C libcrypto++ -j"$(nproc)" static CXX=i686-w64-mingw32-g++-posix \
  AR=i686-w64-mingw32-ar RANLIB=i686-w64-mingw32-ranlib \
  CXXFLAGS="-O2 -DNDEBUG -msse2 -mfpmath=sse -mincoming-stack-boundary=2"
wait "$others"
cmake --install build
