#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors, runs a
# short bounded run of every fuzz target, then every test through CTest.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/install-deps
cmake -S . -B build -G Ninja -DVELMORA_WERROR=ON >/dev/null
cmake --build build
scripts/fuzz-smoke
# The plain run under a French system locale, whose decimal mark is a comma:
# nothing written to a file, document or message may depend on it. The
# sanitizer runs keep the default locale.
LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8 ctest --test-dir build --output-on-failure -j2
# Every suite again under AddressSanitizer + UndefinedBehaviorSanitizer, and
# the suites that start threads under ThreadSanitizer, each at -O1 (README:
# Sanitizer runs).
scripts/sanitize-tests address
scripts/sanitize-tests thread
