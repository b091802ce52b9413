#!/usr/bin/env bash
# Regenerates the sample documents with docwriter (build it first: ./run.sh demo builds it).
set -euo pipefail
cd "$(dirname "$0")"
DOCWRITER=${DOCWRITER:-../build/bin/docwriter}
"$DOCWRITER" sample kind2 kind2.vud
"$DOCWRITER" sample kind3 kind3.vud
"$DOCWRITER" sample kind3 --mm kind3-mm.vud
"$DOCWRITER" sample wavelet wavelet.vud
