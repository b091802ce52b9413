#!/usr/bin/env bash
# readme_host_test.sh CXX SOURCE_DIR LIBRARY_DIR MRCHOST WORK_DIR: the host program of README.md
# (its first cpp block), compiled as the README says and run on every sample document; each
# page it writes must be byte for byte what mrchost render writes for the same page.
set -euo pipefail
cxx=$1 src=$2 libdir=$3 mrchost=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
awk '/^```cpp$/ {on = 1; next} on && /^```$/ {exit} on {print}' "$src/README.md" >"$work/myhost.cpp"
[ -s "$work/myhost.cpp" ] || { echo "README.md holds no cpp block" >&2; exit 1; }
"$cxx" -std=c++11 -Wall -Wextra -Werror -I"$src/include" "$work/myhost.cpp" -ldl -o "$work/myhost"
seen=0
for doc in "$src"/samples/*.tif "$src"/samples/*.vud; do
  [ -e "$doc" ] || continue
  name=$(basename "$doc")
  LD_LIBRARY_PATH="$libdir" "$work/myhost" "$doc" "$work/$name.ppm"
  "$mrchost" render "$doc" -o "$work/$name.mrchost.ppm"
  cmp "$work/$name.ppm" "$work/$name.mrchost.ppm"
  seen=$((seen + 1))
done
[ "$seen" -ge 5 ] || { echo "only $seen sample documents" >&2; exit 1; }
# Without the library on the loader's path the host says so and fails; it does not crash.
set +e
LD_LIBRARY_PATH=/nonexistent "$work/myhost" "$src/samples/g4-page.tif" "$work/none.ppm" \
  2>"$work/err"
status=$?
set -e
[ "$status" -eq 1 ] && grep -q "libmrcreader.so.0" "$work/err"
echo "README host: $seen documents as mrchost renders them"
