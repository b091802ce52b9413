#!/usr/bin/env bash
# run.sh: build, test, demo, fuzz and benchmark the MRC reader.
#
#   ./run.sh test              install what is missing, build and run the suite (g++), install it
#                              and build hosts against it (tests/consumer), build and run the
#                              suite with clang++ (Release), then under AddressSanitizer +
#                              UndefinedBehaviorSanitizer
#   ./run.sh demo              build and run the host tool on the sample documents
#   ./run.sh fuzz NAME SECONDS build and run one libFuzzer target (tests/fuzz/NAME.cpp)
#   ./run.sh bench [FILTER]    build the benchmarks (release) and run them
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)
JOBS=${MRC_JOBS:-$(nproc 2>/dev/null || echo 4)}

# Debian packages the build and the tests need, one a line, sorted.  Test-only oracles:
# imagemagick, libjpeg-turbo-progs, libleptonica-dev, libtiff-dev, libtiff-tools.
PACKAGES=(
  clang
  cmake
  g++
  imagemagick
  libbenchmark-dev
  libclang-rt-14-dev
  libgmock-dev
  libgtest-dev
  libjpeg-turbo-progs
  libjpeg62-turbo-dev
  libleptonica-dev
  libtiff-dev
  libtiff-tools
  ninja-build
  pkg-config
  valgrind
)

ensure_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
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

cmd=${1:-test}
case "$cmd" in
  test)
    ensure_packages
    configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    run_tests build
    tests/consumer/consumer_test.sh build build/consumer
    CC=clang CXX=clang++ configure_build build-clang -DCMAKE_BUILD_TYPE=Release -DMRC_BENCH=OFF
    run_tests build-clang
    configure_build build-asan -DCMAKE_BUILD_TYPE=Debug -DMRC_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      run_tests build-asan
    ;;
  demo)
    ensure_packages
    configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
    shopt -s nullglob
    samples=("$ROOT"/samples/*.vud "$ROOT"/samples/*.tif)
    if [ ${#samples[@]} -eq 0 ]; then
      echo "no sample documents yet; the reader's answer for a file it cannot open:"
      ./build/bin/mrchost info "$ROOT/README.md" || true
    fi
    for s in "${samples[@]}"; do
      echo "== $(basename "$s")"
      ./build/bin/mrchost info "$s" || true
      ./build/bin/mrchost info --decode "$s" || true
    done
    ;;
  fuzz)
    name=${2:?usage: ./run.sh fuzz NAME SECONDS}
    seconds=${3:-60}
    ensure_packages
    CC=clang CXX=clang++ configure_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMRC_FUZZ=ON -DMRC_TESTS=OFF -DMRC_BENCH=OFF -DMRC_WERROR=OFF
    corpus="$ROOT/build-fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds="$ROOT/tests/fuzz/seeds/$name"
    [ -x "$ROOT/build-fuzz/bin/${name}_seeds" ] && "$ROOT/build-fuzz/bin/${name}_seeds" "$corpus"
    dirs=("$corpus")
    [ -d "$seeds" ] && dirs+=("$seeds")
    "$ROOT/build-fuzz/bin/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "${dirs[@]}"
    ;;
  bench)
    ensure_packages
    configure_build build-release -DCMAKE_BUILD_TYPE=Release -DMRC_TESTS=OFF
    shopt -s nullglob
    for b in "$ROOT"/build-release/bin/bench_*; do
      echo "== $(basename "$b")"
      "$b" --benchmark_filter="${2:-.}"
    done
    ;;
  *)
    echo "usage: ./run.sh test | demo | fuzz NAME SECONDS | bench [FILTER]" >&2
    exit 2
    ;;
esac
