#!/usr/bin/env bash
# run.sh: build, test, demo, fuzz and benchmark the MRC reader.
#
#   ./run.sh test              install what is missing, check the formatting and the include
#                              order (tools/check_layers.py), build and run the suite (g++,
#                              Release), install it and build hosts against it
#                              (tests/consumer), build and run the suite with clang++
#                              (Release), then under AddressSanitizer +
#                              UndefinedBehaviorSanitizer, the threaded test under
#                              ThreadSanitizer, then the fuzz smoke
#   ./run.sh fuzz-smoke        every libFuzzer target of tests/fuzz/ for 60 s from its seeds,
#                              all at once, with a fixed seed; new inputs stay in build-fuzz/
#   ./run.sh demo              build the library and mrchost (nothing else) and show the sample
#                              documents
#   ./run.sh fuzz NAME SECONDS build and run one libFuzzer target (tests/fuzz/NAME.cpp) within
#                              1 GiB of memory, no allocation above 768 MiB
#   ./run.sh bench [FILTER]    build the benchmarks (release) and run them; then
#                              bench/render_figures.sh gives the whole-process figures
#   ./run.sh windows           cross-build the 32-bit Windows DLL (mrcreader.dll) with its
#                              libjpeg from Debian's source into build-windows/, run its test
#                              suites under Wine and compare hosts under Wine with Linux
#                              (./run.sh test runs it too)
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=${MRC_JOBS:-$(nproc 2>/dev/null || echo 4)}

# Debian packages the build and the tests need, one a line, sorted (libopenjp2-7-dev: a peer
# the benchmarks link, which the test build builds).  Test-only oracles:
# imagemagick, jbig2dec, libjbig2dec0-dev, libjpeg-turbo-progs, libleptonica-dev, libtiff-dev,
# libtiff-tools, netpbm.
PACKAGES=(
  clang
  clang-format
  cmake
  g++
  imagemagick
  jbig2dec
  libbenchmark-dev
  libclang-rt-14-dev
  libgmock-dev
  libgtest-dev
  libjbig2dec0-dev
  libjpeg-turbo-progs
  libjpeg62-turbo-dev
  libleptonica-dev
  libopenjp2-7-dev
  libtiff-dev
  libtiff-tools
  netpbm
  ninja-build
  pkg-config
  python3
  valgrind
  zlib1g-dev
)

# What the benchmarks' peers and figure scripts need beyond that (./run.sh bench): opj_compress
# for bench_wavelet's JPEG 2000 codestreams, vips for bench/png_figures.sh and
# bench/render_figures.sh.
BENCH_PACKAGES=(
  libopenjp2-tools
  libvips-tools
)

ensure_packages() {  # extra packages...
  local missing=()
  for p in "${PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
}

# ---- the Windows cross build (./run.sh windows) ----
# Debian packages of the 32-bit Windows build: the mingw-w64 compilers (posix threads), nasm for
# libjpeg's SIMD code, dpkg-dev for apt-get source, Wine (wine32 from the i386 architecture),
# GoogleTest's sources and clang-cl (the clang package) for the header check.
WINDOWS_PACKAGES=(
  clang
  dpkg-dev
  g++-mingw-w64-i686-posix
  gcc-mingw-w64-i686-posix
  googletest
  mingw-w64-tools
  nasm
  wine
  wine32:i386
)
WINDOWS_BUILD=$ROOT/build-windows
APT_LOCK=${MRC_APT_LOCK:-/tmp/mrcreader-apt.lock}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# The i386 architecture, a deb-src entry beside every deb entry (apt-get source), and the
# packages; each only when missing, under one lock so that two runs do not race.
ensure_windows_packages() {
  local missing=() changed=0 f
  for p in "${WINDOWS_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  local src=0
  grep -qs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources && src=1
  grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list && src=1
  dpkg --print-foreign-architectures | grep -qx i386 || changed=1
  [ $src -eq 1 ] && [ $changed -eq 0 ] && [ ${#missing[@]} -eq 0 ] && return
  (
    flock 9
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      as_root dpkg --add-architecture i386
    fi
    if ! grep -qs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources &&
       ! grep -qs '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list; then
      for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] && as_root sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
      done
      if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
          as_root tee /etc/apt/sources.list.d/mrcreader-deb-src.list >/dev/null
      fi
    fi
    as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq "${WINDOWS_PACKAGES[@]}" >/dev/null
  ) 9>"$APT_LOCK"
}

# libjpeg for the cross build: Debian's own source of the libjpeg62-turbo the Linux build links,
# configured as debian/rules configures it (SIMD on; the jpeg-6b API, WITH_JPEG7 and WITH_JPEG8
# off, arithmetic coding and the memory source/destination on: CMake's defaults), static, with
# the project's toolchain file.  Left out: what is not libjpeg (the TurboJPEG library and its
# Java wrapper) and the ELF hardening flags of dpkg-buildflags.  The headers, jpegint.h (the
# JPEG glue's internal header) among them, and libjpeg.a go to build-windows/deps.
build_windows_jpeg() {
  local version deps=$WINDOWS_BUILD/deps src
  version=$(dpkg-query -W -f='${Version}' libjpeg62-turbo-dev)
  [ -f "$deps/version" ] && [ "$(cat "$deps/version")" == "$version" ] && return
  rm -rf "$WINDOWS_BUILD/jpeg-source" "$WINDOWS_BUILD/jpeg-build" "$deps"
  mkdir -p "$WINDOWS_BUILD/jpeg-source" "$deps/include" "$deps/lib"
  (cd "$WINDOWS_BUILD/jpeg-source" && apt-get source -qq "libjpeg-turbo=$version" >/dev/null 2>&1)
  src=$(find "$WINDOWS_BUILD/jpeg-source" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*')
  cmake -S "$src" -B "$WINDOWS_BUILD/jpeg-build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw-i686.cmake" -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_C_FLAGS="-O2 -Wall -pedantic" -DWITH_SIMD=1 -DWITH_JAVA=0 -DWITH_TURBOJPEG=0 \
    -DENABLE_SHARED=0 -DENABLE_STATIC=1 -DCMAKE_INSTALL_PREFIX="$deps" >/dev/null
  cmake --build "$WINDOWS_BUILD/jpeg-build" -j "$JOBS" --target jpeg-static >/dev/null
  cp "$src"/{jpeglib.h,jmorecfg.h,jerror.h,jpegint.h} "$WINDOWS_BUILD/jpeg-build/jconfig.h" \
    "$deps/include/"
  cp "$WINDOWS_BUILD/jpeg-build/libjpeg.a" "$deps/lib/"
  echo "$version" >"$deps/version"
}

# Wine for the tests: its prefix inside build-windows/, no debug output, no Mono or Gecko
# installers, and one wineserver kept for the whole run (stopped, with the services it started,
# when run.sh ends).  wineboot starts those services here, away from ctest's output pipes, which
# they would otherwise hold open after the first test ends.
start_wine() {
  export WINEPREFIX=$WINDOWS_BUILD/wine WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver -p 2>/dev/null || true  # answers 2 when this prefix's server runs already
  trap 'wineserver -k 2>/dev/null || true' EXIT
  if [ -f "$WINEPREFIX/system.reg" ]; then
    wineboot </dev/null >/dev/null 2>&1
  else
    wineboot -i </dev/null >/dev/null 2>&1
  fi
}

# The cross build, its suites under Wine and the hosts' comparison with the Linux library in
# LINUX_BUILD (built here when not given).
windows_tests() {  # [linux build dir]
  local linux=${1:-}
  local start=$SECONDS
  ensure_packages
  ensure_windows_packages
  build_windows_jpeg
  configure_build "$WINDOWS_BUILD/build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-mingw-i686.cmake" \
    -DMRC_WINDOWS_PREFIX="$WINDOWS_BUILD/deps"
  if [ -z "$linux" ]; then
    linux=$WINDOWS_BUILD/linux
    configure_build "$linux" -DCMAKE_BUILD_TYPE=Release -DMRC_TESTS=OFF -DMRC_BENCH=OFF
  fi
  start_wine
  run_tests "$WINDOWS_BUILD/build"
  tests/consumer/windows_test.sh "$WINDOWS_BUILD/build" "$linux" "$WINDOWS_BUILD/hosts"
  echo "windows: $((SECONDS - start)) s"
}

configure_build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DMRC_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

run_tests() {  # dir
  ctest --test-dir "$1" -j "$JOBS" --output-on-failure --timeout 900
}

# Every C++ source as .clang-format (clang-format 14) gives it; names the files that differ.
check_format() {
  local bad
  bad=$(cd "$ROOT" && git ls-files -z '*.cpp' '*.h' | xargs -0 -P "$JOBS" -n 16 sh -c \
          'for f; do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' _)
  if [ -n "$bad" ]; then
    echo "not formatted (clang-format -i FILE):" >&2
    echo "$bad" >&2
    return 1
  fi
}

# The fuzz targets' build (clang, libFuzzer with ASan + UBSan), as ./run.sh fuzz makes it.
configure_fuzz_build() {
  CC=clang CXX=clang++ configure_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMRC_FUZZ=ON -DMRC_TESTS=OFF -DMRC_BENCH=OFF -DMRC_WERROR=OFF
}

# The libFuzzer options of one target: 1 GiB of memory, no allocation above 768 MiB, 10 s an
# input.  The document layer's strip cache may take up to 512 MiB for one image (its per-image
# cap) when a one-strip image is asked for row by row; the sanitizer's quarantine (256 MB by
# default) would keep the last input's beside the next one's, near the 1 GiB limit.
fuzz_env() {  # name: prints the ASAN_OPTIONS for it
  local asan=${ASAN_OPTIONS:-}
  [ "$1" = fuzz_doclayer ] && asan=${asan:+$asan:}quarantine_size_mb=64
  echo "$asan"
}
FUZZ_LIMITS=(-timeout=10 -rss_limit_mb=1024 -malloc_limit_mb=768)

# Every target of tests/fuzz/ for FUZZ_SMOKE_SECONDS (60) from its seeds (tests/fuzz/seeds/NAME
# and what its seed writer makes), all at once, with a fixed -seed.  New inputs go to
# build-fuzz/smoke/NAME and findings to build-fuzz/smoke/NAME-crash-... (never into
# tests/fuzz/seeds); a finding fails the run, and its input belongs in the target's seeds once
# it is mended.
fuzz_smoke() {
  local seconds=${FUZZ_SMOKE_SECONDS:-60}
  configure_fuzz_build
  local smoke="$ROOT/build-fuzz/smoke"
  rm -rf "$smoke"
  mkdir -p "$smoke"
  local names=() pids=() name
  for src in "$ROOT"/tests/fuzz/fuzz_*.cpp; do
    name=$(basename "$src" .cpp)
    names+=("$name")
    mkdir -p "$smoke/$name" "$smoke/$name-seeds"
    [ -x "$ROOT/build-fuzz/bin/${name}_seeds" ] && "$ROOT/build-fuzz/bin/${name}_seeds" "$smoke/$name-seeds"
    local dirs=("$smoke/$name" "$smoke/$name-seeds")
    [ -d "$ROOT/tests/fuzz/seeds/$name" ] && dirs+=("$ROOT/tests/fuzz/seeds/$name")
    ASAN_OPTIONS=$(fuzz_env "$name") "$ROOT/build-fuzz/bin/$name" -seed=1 \
      -max_total_time="$seconds" "${FUZZ_LIMITS[@]}" -print_final_stats=1 \
      -artifact_prefix="$smoke/$name-" "${dirs[@]}" >"$smoke/$name.log" 2>&1 &
    pids+=($!)
  done
  local failed=0 i
  for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
      echo "fuzz smoke: ${names[$i]} found a failing input:" >&2
      ls "$smoke/${names[$i]}-"* >&2 2>/dev/null || true
      tail -n 40 "$smoke/${names[$i]}.log" >&2
      failed=1
    else
      echo "fuzz smoke: ${names[$i]}: $(grep -o 'stat::number_of_executed_units: [0-9]*' \
        "$smoke/${names[$i]}.log" | grep -o '[0-9]*$') inputs, no finding"
    fi
  done
  return $failed
}

# ThreadSanitizer: the library and the threaded test (tests/host/threaded_test.cpp) only, built
# by g++ and run with no suppressions; any report fails it.
threads_under_tsan() {
  cmake -S "$ROOT" -B build-tsan -G Ninja -DMRC_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMRC_TSAN=ON -DMRC_BENCH=OFF >/dev/null
  cmake --build build-tsan -j "$JOBS" --target mrc_tests_threads
  TSAN_OPTIONS=halt_on_error=1:exitcode=66 build-tsan/bin/mrc_tests_threads
}

cmd=${1:-test}
case "$cmd" in
  test)
    ensure_packages
    check_format
    python3 tools/check_layers.py
    configure_build build -DCMAKE_BUILD_TYPE=Release  # -O3: where GCC raises most warnings
    run_tests build
    tests/consumer/consumer_test.sh build build/consumer
    CC=clang CXX=clang++ configure_build build-clang -DCMAKE_BUILD_TYPE=Release -DMRC_BENCH=OFF
    run_tests build-clang
    configure_build build-asan -DCMAKE_BUILD_TYPE=Debug -DMRC_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_tests build-asan
    threads_under_tsan
    fuzz_smoke
    windows_tests "$ROOT/build"
    ;;
  fuzz-smoke)
    ensure_packages
    fuzz_smoke
    ;;
  windows)
    windows_tests
    ;;
  demo)
    # The library and mrchost only, quietly: the build's output shows only when it fails.
    ensure_packages
    log=$(mktemp)
    if ! { cmake -S "$ROOT" -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DMRC_TESTS=OFF \
             -DMRC_BENCH=OFF && cmake --build build-demo -j "$JOBS" --target mrcreader mrchost; } \
         >"$log" 2>&1; then
      cat "$log" >&2
      rm -f "$log"
      exit 1
    fi
    rm -f "$log"
    describe() {
      case "$1" in
        kind2.vud) echo "a VUDA kind-2 document: a bilevel page with two placed images and two annotations, then a second page" ;;
        kind3.vud) echo "a VUDA kind-3 MRC document: mask, grey background, colour foreground and a placed image" ;;
        kind3-mm.vud) echo "kind3.vud in big-endian (MM) byte order" ;;
        wavelet.vud) echo "a VUDA kind-3 MRC page whose grey background and colour foreground are wavelet coded" ;;
        g4-page.tif) echo "a bilevel page as ImageMagick writes it, CCITT G4 coded" ;;
        mrc-page.tif) echo "a TIFF-FX MRC page: a G4 mask, a JPEG background at 150 dpi and a JPEG foreground at 75 dpi" ;;
        *) echo "a document" ;;
      esac
    }
    mkdir -p build-demo/demo
    for s in "$ROOT"/samples/*.vud "$ROOT"/samples/*.tif; do
      [ -e "$s" ] || continue
      name=$(basename "$s")
      echo "== $name: $(describe "$name")"
      ./build-demo/bin/mrchost info --decode "$s" || true
      # Every page rendered to PNG: RGB, grey, 8-bit palette, and bilevel where the page allows it
      # (bilevel output of grey or colour layers would need thresholding, which the library
      # does not do: such a page is said so, not shown as a failure).
      pages=$(./build-demo/bin/mrchost info "$s" 2>/dev/null | sed -n 's/^pages: //p')
      for ((p = 0; p < ${pages:-0}; ++p)); do
        for t in rgb gray8 pal8 bilevel; do
          out="build-demo/demo/${name%.*}-page$p-$t.png"
          if err=$(./build-demo/bin/mrchost render "$s" --page "$p" --type "$t" -o "$out" 2>&1); then
            echo "wrote $out"
          elif [ "$t" = bilevel ] && [[ $err == *"needs thresholding"* ]]; then
            echo "page $p has grey or colour layers: no bilevel rendering (the library does not threshold)"
          else
            echo "$err" >&2
          fi
        done
      done
      echo
    done
    echo "== a file that is not a document: the failure names the file"
    ./build-demo/bin/mrchost info "$ROOT/README.md" 2>&1 || true
    ;;
  fuzz)
    name=${2:?usage: ./run.sh fuzz NAME SECONDS}
    seconds=${3:-60}
    ensure_packages
    configure_fuzz_build
    corpus="$ROOT/build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds="$ROOT/tests/fuzz/seeds/$name"
    [ -x "$ROOT/build-fuzz/bin/${name}_seeds" ] && "$ROOT/build-fuzz/bin/${name}_seeds" "$corpus"
    dirs=("$corpus")
    [ -d "$seeds" ] && dirs+=("$seeds")
    ASAN_OPTIONS=$(fuzz_env "$name") "$ROOT/build-fuzz/bin/$name" -max_total_time="$seconds" \
      "${FUZZ_LIMITS[@]}" -print_final_stats=1 "${dirs[@]}"
    ;;
  bench)
    ensure_packages "${BENCH_PACKAGES[@]}"
    configure_build build-release -DCMAKE_BUILD_TYPE=Release -DMRC_TESTS=OFF
    shopt -s nullglob
    for b in "$ROOT"/build-release/bin/bench_*; do
      echo "== $(basename "$b")"
      "$b" --benchmark_filter="${2:-.}"
    done
    ;;
  *)
    echo "usage: ./run.sh test | demo | fuzz NAME SECONDS | fuzz-smoke | bench [FILTER] | windows" >&2
    exit 2
    ;;
esac
