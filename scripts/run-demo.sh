#!/usr/bin/env bash
# Installs what is needed, builds the command-line program and turns the bundled demo
# archives in samples/ into PDF files in out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
export CCACHE_BASEDIR="$(pwd)"
export CCACHE_NOHASHDIR=true
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target korvex-cli

out=out/demo
mkdir -p "$out"
# One PDF per archive, named like the archive; one line "x.raf -> x.pdf" per file.
./build/src/cli/korvex-cli pdf --quiet --out-dir "$out" samples/*.raf
echo "Die PDF-Dateien der Demo-Archive liegen in $(pwd)/$out"
