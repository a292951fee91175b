#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over every source of this repository that a build folder compiles
# (build/asan by default, or $1), one file per core, and fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="${1:-build/asan}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# Only the repository's own sources: anything under a build folder is generated, anything outside the
# repository belongs to a dependency. A file another platform's build compiles (such as a Windows
# backend) has no compile command here, so it is not seen.
grep -o '"file": "[^"]*"' "$build/compile_commands.json" | sed 's/^"file": "//; s/"$//' |
  grep "^$root/" | grep -v "^$root/build" | sort -u >"$out/files"

tidy_one() {
  local log="$2/$(echo "$1" | tr / _)"
  clang-tidy -p "$3" --quiet "$1" >"$log.out" 2>"$log.err" && return 0
  # Without a finding on its output, a failure is clang-tidy's own (a crash, a missing compile command).
  [ -s "$log.out" ] || cat "$log.err" >"$log.out"
  touch "$log.failed"
}
export -f tidy_one
xargs -a "$out/files" -P "$(nproc)" -I{} bash -c 'tidy_one "$@"' _ {} "$out" "$build"

# A header included by many files is reported once per file, sometimes through "dir/../": each finding is
# printed once.
cat "$out"/*.out 2>/dev/null | sed -E ':a; s#/[^/.][^/]*/\.\./#/#; ta' | awk '
  BEGIN { keep = 1 }
  /^[^ ].*:[0-9]+:[0-9]+: (warning|error):/ { keep = !seen[$0]++ }
  keep' | sed "s|^$root/||"
if compgen -G "$out/*.failed" >/dev/null; then
  echo "tidy: clang-tidy found faults (above) in $(ls "$out"/*.failed | wc -l) of $(wc -l <"$out/files") files" >&2
  exit 1
fi
echo "tidy: the $(wc -l <"$out/files") sources the build compiles pass clang-tidy"
