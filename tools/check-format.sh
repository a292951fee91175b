#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the project is not as clang-format (.clang-format) writes it.
set -euo pipefail
cd "$(dirname "$0")/.."
bad=()
while IFS= read -r -d '' f; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done < <(git ls-files -z '*.cpp' '*.h')
if ((${#bad[@]})); then
  printf 'format: not as clang-format writes it (run clang-format -i on it):\n' >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format: every C++ file is as clang-format writes it"
