#!/usr/bin/env bash
# Command 1: installs the dependencies, builds every deliverable and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKG_TESTS=OFF -DKG_BENCH=OFF
cmake --build build -j"$(nproc)"
exec build/bin/KestrovaneGearhold "$@"
