#!/usr/bin/env bash
# consumer_test.sh BUILD_DIR WORK_DIR: uses the library as its users do.  Installs BUILD_DIR into
# WORK_DIR/prefix, then builds the tiny host outside the tree with find_package(mrcreader), with
# pkg-config, loading the library by its SONAME with dlopen, and through add_subdirectory of the
# tree, runs each on a sample document and compares what they print.  The public header must
# also compile on its own as C++11.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: consumer_test.sh BUILD_DIR WORK_DIR}" && pwd)
work=${2:?usage: consumer_test.sh BUILD_DIR WORK_DIR}
jobs=${MRC_JOBS:-4}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$work/prefix
sample=$tree/samples/kind3.vud
expected=$'pages 2\npage 0: 64 x 48\npage 1: 80 x 40'
cxx=${CXX:-c++}
strict=(-std=c++11 -Wall -Wextra -pedantic -Werror)

fail() { echo "consumer test: $*" >&2; exit 1; }
check() {  # what, command...
  local what=$1; shift
  local out
  out=$("$@") || fail "$what: exit status $?"
  [ "$out" == "$expected" ] || fail "$what printed:"$'\n'"$out"
  echo "consumer test: $what: ok"
}

cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(dirname "$(find "$prefix" -name libmrcreader.so.0 | head -1)")
[ -f "$prefix/include/mrc/mrc_reader.h" ] || fail "no header installed"
[ -x "$prefix/bin/mrchost" ] || fail "no mrchost installed"
soname=$(readelf -d "$libdir/libmrcreader.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" == "libmrcreader.so.0" ] || fail "SONAME is '$soname'"

echo '#include "mrc/mrc_reader.h"' | "$cxx" "${strict[@]}" -I"$prefix/include" -x c++ \
  -fsyntax-only - || fail "the header alone does not compile as C++11"

cmake -S "$here" -B "$work/find_package" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/find_package" >/dev/null
check "find_package" "$work/find_package/consumer" "$sample"

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046  # the flags are words
"$cxx" "${strict[@]}" "$here/host.cpp" -o "$work/pkgconfig_host" \
  $(pkg-config --cflags --libs mrcreader) -Wl,-rpath,"$libdir"
check "pkg-config" "$work/pkgconfig_host" "$sample"

"$cxx" "${strict[@]}" -DMRC_CONSUMER_DLOPEN -I"$prefix/include" "$here/host.cpp" \
  -o "$work/dlopen_host" -ldl -Wl,-rpath,"$libdir"
check "dlopen by SONAME" "$work/dlopen_host" "$sample"

"$prefix/bin/mrchost" info "$sample" >/dev/null || fail "installed mrchost cannot read $sample"
echo "consumer test: installed mrchost: ok"

cmake -S "$here" -B "$work/add_subdirectory" -G Ninja -DMRC_SOURCE_TREE="$tree" >/dev/null
cmake --build "$work/add_subdirectory" -j "$jobs" --target consumer >/dev/null
check "add_subdirectory" "$work/add_subdirectory/consumer" "$sample"
