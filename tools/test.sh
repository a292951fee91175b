#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test; then the
# Windows build, whose tests run under Wine; last the packages, made from the release build and checked.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/check-format.sh
cmake --preset asan
cmake --build --preset asan
# clang-tidy parses every source again, minutes of CPU; the tests spend most of their time waiting on
# windows, pages and timers, so it runs beside them, at a lower priority, and its findings come after theirs.
tidy_log=build/asan/tidy.log
nice -n 10 tools/check-tidy.sh >"$tidy_log" 2>&1 &
tidy=$!
tests=0
ctest --preset asan -j "$(nproc)" || tests=$?
tidy_status=0
wait "$tidy" || tidy_status=$?
cat "$tidy_log"
((tests == 0 && tidy_status == 0)) || exit 1
tools/build-windows.sh asan
# Wine's Direct2D draws through OpenGL even into a bitmap, and every Wine program of a prefix shares the
# display of the first: one private display for the whole Windows stage, in true colour for the tests
# that read the screen back.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset windows -j "$(nproc)"
tools/check-packages.sh
