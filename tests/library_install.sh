#!/usr/bin/env bash
# The public library as a user's project meets it: installed from the build
# into a scratch prefix, found by find_package(trackmill) from
# examples/library, built with the same compiler and run on the example.
# usage: library_install.sh BUILD_DIR SOURCE_DIR CXX_COMPILER
set -euo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$1" --prefix "$work/prefix" >/dev/null
cmake -S "$2/examples/library" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_CXX_COMPILER="$3" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" >/dev/null
cmake --build "$work/build" >/dev/null
got=$("$work/build/analysis_summary" "$2/examples/tone.sdif")
expected="1TRC stream 0: 8 partials, 814 rows
trackmill would exit 0
breakpoint file: 6578 bytes, 8 partials"
if [ "$got" != "$expected" ]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$expected" "$got"
  exit 1
fi
