#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, runs a
# short bounded run of every fuzz target, then every test through CTest.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/install-deps
cmake -S . -B build -G Ninja -DVELMORA_WERROR=ON >/dev/null
cmake --build build
scripts/fuzz-smoke
ctest --test-dir build --output-on-failure -j2
# The suite again under AddressSanitizer + UndefinedBehaviorSanitizer (all of
# it) and ThreadSanitizer (the suites that start threads), each at -O1.
scripts/sanitize-tests address
scripts/sanitize-tests thread
