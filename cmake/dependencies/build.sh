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
patch -d sqlite3 -p1 <"$recipes/sqlite3-recovery-not-exported.patch"
# Header-only, from the machine's package, and patched here like the sources above.
cp -r /usr/include/rapidxml rapidxml
patch -d rapidxml -p1 <"$recipes/rapidxml-deepest-nesting.patch"

# The thread runtime, from the very release that the cross-compiler's own runtime libraries came
# from, so that its structures stay those that the C++ library was compiled against.
private_apt source --download-only "mingw-w64=$(dpkg-query -W -f '${Version}' mingw-w64-i686-dev)"
tar -xjf mingw-w64_*.orig.tar.bz2 --strip-components=2 --wildcards '*/mingw-w64-libraries/winpthreads'
patch -d winpthreads -p1 <"$recipes/winpthreads-release-for-unload.patch"
(
  mkdir winpthreads/build && cd winpthreads/build
  ../configure --host=i686-w64-mingw32 --disable-shared CC=i686-w64-mingw32-gcc-posix \
    CFLAGS="-O2 -mincoming-stack-boundary=2"
  make -j"$(nproc)"
  # The compiler driver asks for -lpthread, and the search finds this one before its own.
  mkdir -p "$prefix/lib"
  cp .libs/libwinpthread.a "$prefix/lib/libwinpthread.a"
  cp .libs/libwinpthread.a "$prefix/lib/libpthread.a"
)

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
