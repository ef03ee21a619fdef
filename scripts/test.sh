#!/usr/bin/env bash
# Command 2: installs the dependencies, checks the formatting, builds everything
# with clang, warnings as errors, AddressSanitizer and UndefinedBehaviorSanitizer
# and the fuzz targets, then runs the whole test suite through ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Every tracked C and C++ file as the project's .clang-format has it.
bash scripts/check-format.sh
BUILD=${KG_TEST_BUILD_DIR:-build-test}
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKG_WERROR=ON -DKG_SANITIZE=ON -DKG_FUZZ=ON -DKG_TESTS=ON -DKG_BENCH=OFF
cmake --build "$BUILD" -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD" --output-on-failure -j"$(nproc)" --timeout 600 "$@"
