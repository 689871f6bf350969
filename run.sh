#!/usr/bin/env bash
# Installs what is missing, builds, and starts the workstation. Arguments are
# passed to the program (for example -silence). The program folder is the
# build's bin folder unless VELMORA_APP_DIR names another.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/install-deps
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target velmora velmora-scansim
exec build/bin/velmora "$@"
