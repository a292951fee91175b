#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the host, the UI layer and the protocol, with the compile commands of
# a build folder (build/asan by default, or $1). The engine and the platform layers are left to the
# sanitizers and tests: tidying them takes longer than CI can spare.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/asan}"
status=0
for f in host/*.cpp ui/*.cpp protocol/src/*.cpp; do
  # A file another platform's build compiles (such as a Windows backend) has no compile command here.
  grep -qF "/$f\"" "$build/compile_commands.json" || continue
  clang-tidy -p "$build" --quiet "$f" 2>/dev/null || status=1
done
if ((status)); then
  echo "tidy: clang-tidy found faults (above)" >&2
  exit 1
fi
echo "tidy: the host, the UI layer and the protocol pass clang-tidy"
