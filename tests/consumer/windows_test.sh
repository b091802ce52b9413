#!/usr/bin/env bash
# windows_test.sh WINDOWS_BUILD LINUX_BUILD WORK_DIR: uses the Windows DLL as its users do and
# compares it with the Linux library.  Installs WINDOWS_BUILD into WORK_DIR/prefix; checks that
# mrcreader.dll exports exactly CreateMrcReader and CreateMrcReader2 and imports system DLLs
# only; parses the public header with clang-cl in MSVC mode; cross-builds the host of
# tests/consumer twice outside the tree (linked through find_package and the import library,
# and loading mrcreader.dll by name); renders every sample and the corpus of corpus.sh with both
# under Wine and with the same host built against LINUX_BUILD, and compares what they write byte
# for byte; then runs mrchost.exe beside the DLL and LINUX_BUILD's mrchost with the same
# commands and compares their output, messages, exit status and files.  Wine must be set up by
# the caller (WINEPREFIX, a running wineserver).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=$(cd "$here/../.." && pwd)
win=$(cd "${1:?usage: windows_test.sh WINDOWS_BUILD LINUX_BUILD WORK_DIR}" && pwd)
linux=$(cd "${2:?usage: windows_test.sh WINDOWS_BUILD LINUX_BUILD WORK_DIR}" && pwd)
work=${3:?usage: windows_test.sh WINDOWS_BUILD LINUX_BUILD WORK_DIR}
jobs=${MRC_JOBS:-4}
toolchain=$tree/cmake/toolchain-mingw-i686.cmake
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
prefix=$work/prefix
# Every Windows program runs through wine_run.sh, which runs again a run Wine itself lost (noted
# in wine-retries.log, never on the compared streams).
wine_run=$tree/tests/windows/wine_run.sh
export MRC_WINE_RETRY_LOG=$work/wine-retries.log
: >"$MRC_WINE_RETRY_LOG"

fail() { echo "windows test: $*" >&2; exit 1; }

cmake --install "$win" --prefix "$prefix" >/dev/null
dll=$prefix/bin/mrcreader.dll
[ -f "$dll" ] || fail "no mrcreader.dll installed"
[ -f "$prefix/lib/libmrcreader.dll.a" ] || fail "no import library installed"
[ -f "$prefix/include/mrc/mrc_reader.h" ] || fail "no header installed"

# The export table: the two names, undecorated, and nothing else.
table=$(i686-w64-mingw32-objdump -p "$dll")
exports=$(echo "$table" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
            sed -n 's/^\s*\[\s*[0-9]*\] //p' | sort | paste -sd ' ')
[ "$exports" == "CreateMrcReader CreateMrcReader2" ] || fail "exports are: $exports"
# The imports: system DLLs only (no C++ runtime, winpthread or libjpeg DLL).
imports=$(echo "$table" | sed -n 's/^\s*DLL Name: //p' | sort -u | paste -sd ' ')
for name in $imports; do
  case ${name,,} in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ntdll.dll) ;;
    *) fail "mrcreader.dll imports $name" ;;
  esac
done
echo "windows test: mrcreader.dll exports $exports and imports $imports: ok"

clang-cl-14 --target=i686-pc-windows-msvc /Zs /W4 /WX /std:c++14 -I"$prefix/include" \
  -- "$here/msvc_header_check.cpp" || fail "clang-cl cannot parse the header as MSVC does"
echo "windows test: the header under clang-cl (MSVC, 32-bit): ok"

cmake -S "$here" -B "$work/hosts" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DMRC_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DMRC_CONSUMER_BY_NAME=ON >/dev/null
cmake --build "$work/hosts" -j "$jobs" >/dev/null
c++ -std=c++11 -O2 -Wall -Wextra -pedantic -Werror -I"$tree/include" "$here/host.cpp" \
  -o "$work/linux_host" -L"$linux/lib" -lmrcreader -Wl,-rpath,"$linux/lib"

"$here/corpus.sh" "$linux/bin/docwriter" "$work/corpus" >/dev/null 2>&1 ||
  fail "the corpus could not be written"
cp "$tree"/samples/*.vud "$tree"/samples/*.tif "$work/corpus/"
cd "$work/corpus"
documents=(*)
"$work/linux_host" --render "$work/linux.list" "$work/linux.bin" "${documents[@]}"
# The hosts find mrcreader.dll on the path the installed bin/ is on.
for host in consumer consumer_by_name; do
  WINEPATH="$(winepath -w "$prefix/bin")" "$wine_run" "$work/hosts/$host.exe" --render \
    "$work/$host.list" "$work/$host.bin" "${documents[@]}" ||
    fail "$host.exe: exit status $?"
  cmp -s "$work/linux.list" "$work/$host.list" ||
    fail "$host.exe answers otherwise than Linux: $(diff "$work/linux.list" "$work/$host.list" | head -5)"
  cmp -s "$work/linux.bin" "$work/$host.bin" || fail "$host.exe renders other bytes than Linux"
done
pages=$(grep -c ' type 1 .* mode 1: ' "$work/linux.list")
refused=$(grep -vc ' type ' "$work/linux.list" || true)
renders=$(grep -c ' type ' "$work/linux.list")
rendered=$(grep -c ': ZK_RESULT_OK, ' "$work/linux.list")
echo "windows test: ${#documents[@]} documents, $pages pages rendered ($refused pages or" \
  "documents refused), $renders renders (6 types x 3 views; $rendered of them images," \
  "$(stat -c %s "$work/linux.bin") bytes): the same answers and bytes from consumer.exe and" \
  "consumer_by_name.exe under Wine as on Linux: ok"

# mrchost.exe beside the DLL and Linux's mrchost, each in a directory of its own with the
# corpus: the same command lines give the same standard output and error, exit status and
# files; the one difference allowed is a .png OUT, which mrchost.exe (without zlib) refuses.
[ -f "$prefix/bin/mrchost.exe" ] || fail "no mrchost.exe installed"
for side in linux windows; do
  rm -rf "$work/mrchost-$side"
  cp -r "$work/corpus" "$work/mrchost-$side"
  cp "$work/corpus/kind3.vud" "$work/mrchost-$side/$(printf 'd\xc3\xa9j\xc3\xa0-\xe6\x96\x87\xe6\xa1\xa3.vud')"
  printf 'not a render' >"$work/mrchost-$side/kept.pbm"
  printf 'not a render' >"$work/mrchost-$side/replaced.pbm"
done
runs=0
both() {  # mrchost arguments...
  (cd "$work/mrchost-linux" && "$linux/bin/mrchost" "$@" </dev/null >../linux.out 2>../linux.err) &&
    linuxStatus=0 || linuxStatus=$?
  local retries
  retries=$(wc -l <"$MRC_WINE_RETRY_LOG")
  (cd "$work/mrchost-windows" && "$wine_run" "$prefix/bin/mrchost.exe" "$@" </dev/null \
     >../windows.out 2>../windows.err) && windowsStatus=0 || windowsStatus=$?
  # A run Wine lost may have left its partial OUT behind before it was run again.
  [ "$(wc -l <"$MRC_WINE_RETRY_LOG")" -eq "$retries" ] || rm -f "$work"/mrchost-windows/*.part
  [ $linuxStatus -eq $windowsStatus ] ||
    fail "mrchost $*: exit status $linuxStatus on Linux, $windowsStatus from mrchost.exe"
  cmp -s "$work/linux.out" "$work/windows.out" || fail "mrchost $*: standard output differs"
  cmp -s "$work/linux.err" "$work/windows.err" || fail "mrchost $*: standard error differs"
  runs=$((runs + 1))
}
both --help
both --version
both info --help
both render --help
both info nothing.vud
both info .
both render kind3.vud --type rgb -o replaced.pbm
both render kind3.vud --type grey -o out.pgm
both render kind3.vud --mode 3 -o out.ppm
both render kind3.vud --page 9 --type bilevel -o kept.pbm
both render kind3.vud --type bilevel -o replaced.pbm
both info "$(printf 'd\xc3\xa9j\xc3\xa0-\xe6\x96\x87\xe6\xa1\xa3.vud')"
(cd "$work/mrchost-linux" && "$linux/bin/mrchost" info --json - <kind3.vud >../linux.out)
(cd "$work/mrchost-windows" && "$wine_run" "$prefix/bin/mrchost.exe" info --json - <kind3.vud \
   >../windows.out)
cmp -s "$work/linux.out" "$work/windows.out" || fail "mrchost info - differs"
for d in "${documents[@]}"; do
  both info "$d"
  both info --decode --json "$d"
  both render "$d" --type bilevel -o "$d.pbm"
  both render "$d" --type gray4 --size 40x30 -o "$d.4.pgm"
  both render "$d" --type gray8 -o "$d.8.pgm"
  both render "$d" --type pal4 --clip 2,2,20,10 -o "$d.p4.pgm"
  both render "$d" --type pal8 -o "$d.p8.ppm"
  both render "$d" --type rgb --band 7 -o "$d.ppm"
done
diff -r "$work/mrchost-linux" "$work/mrchost-windows" >/dev/null ||
  fail "mrchost.exe wrote other files than mrchost: $(diff -rq "$work/mrchost-linux" \
    "$work/mrchost-windows" | head -3)"
(cd "$work/mrchost-windows" && "$wine_run" "$prefix/bin/mrchost.exe" render kind3.vud -o page.png \
   2>../windows.err) && fail "mrchost.exe wrote a PNG file" || [ $? -eq 2 ] ||
  fail "mrchost.exe answers a .png OUT otherwise than as a usage error"
grep -q "PNG output is not built into this mrchost" "$work/windows.err" ||
  fail "mrchost.exe refuses a .png OUT without naming PNG"
if [ -s "$MRC_WINE_RETRY_LOG" ]; then
  echo "windows test: Wine lost $(wc -l <"$MRC_WINE_RETRY_LOG") run(s), run again:"
  cat "$MRC_WINE_RETRY_LOG"
fi
echo "windows test: mrchost.exe and mrchost: $runs command lines, the same output, messages," \
  "exit status and files (a .png OUT refused by name): ok"
