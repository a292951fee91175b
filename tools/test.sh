#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test; then the
# Windows build, whose tests run under Wine; last the packages, made from the release build and checked.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/check-format.sh
cmake --preset asan
cmake --build --preset asan
tools/check-tidy.sh
ctest --preset asan -j "$(nproc)"
tools/build-windows.sh asan
# Wine's Direct2D draws through OpenGL even into a bitmap, and every Wine program of a prefix shares the
# display of the first: one private display for the whole Windows stage, in true colour for the tests
# that read the screen back.
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset windows -j "$(nproc)"
tools/check-packages.sh
