#!/usr/bin/env bash
# Rebuilds src/core/lower_case_table.inc from the installed Qt (run by hand, commit the result).
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
g++ -std=c++17 -O1 -fPIC scripts/lower_case_table.cpp -o "$scratch/lower_case_table" $(pkg-config --cflags --libs Qt5Core)
"$scratch/lower_case_table" > src/core/lower_case_table.inc
