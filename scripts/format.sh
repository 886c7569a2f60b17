#!/usr/bin/env bash
# Applies .clang-format to every C++ file in git: format.sh
# format.sh --check only lists the files whose layout differs and fails then.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
