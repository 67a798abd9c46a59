#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/: the given targets,
# or everything (the program, its workers, every test and benchmark) when none is given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done
cmake --build build -j"$(nproc)" "${targets[@]}"
