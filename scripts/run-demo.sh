#!/usr/bin/env bash
# Installs what is needed, builds the command-line program and runs it over the bundled
# demo archives in samples/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
export CCACHE_BASEDIR="$(pwd)"
export CCACHE_NOHASHDIR=true
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target korvex-cli

out=out/demo
mkdir -p "$out"
for f in samples/*.raf; do
    ./build/src/cli/korvex-cli info "$f" > "$out/$(basename "${f%.raf}").json"
    echo "$f -> $out/$(basename "${f%.raf}").json"
done
echo "Die Beschreibungen der Demo-Archive liegen in $(pwd)/$out"
