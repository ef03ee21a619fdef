#!/usr/bin/env bash
# Fails when a tracked C or C++ file differs from the project's .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
FORMAT=${CLANG_FORMAT:-clang-format}
git ls-files -z -- '*.c' '*.cpp' '*.h' | xargs -0 "$FORMAT" --dry-run --Werror
