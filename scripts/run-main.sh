#!/usr/bin/env bash
# The main job: install what is missing, build, and render the three maps to PNG files.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
mkdir -p out
for map in SWIRLMAP CHEQUER RIDGEMAP; do
    build/bin/maphost render "$map" -o "out/${map,,}.png" --size 512 >/dev/null
done
echo "The three maps are in $(pwd)/out: swirlmap.png, chequer.png, ridgemap.png"
echo "Try: build/bin/maphost edit SWIRLMAP -o out/edited.png"
