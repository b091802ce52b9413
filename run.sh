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
  bad=$(git -C "$ROOT" ls-files '*.cpp' '*.h' | while read -r f; do
          clang-format --dry-run --Werror "$ROOT/$f" >/dev/null 2>&1 || echo "$f"
        done)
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
    ;;
  fuzz-smoke)
    ensure_packages
    fuzz_smoke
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
    echo "usage: ./run.sh test | demo | fuzz NAME SECONDS | fuzz-smoke | bench [FILTER]" >&2
    exit 2
    ;;
esac
