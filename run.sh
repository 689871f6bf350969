#!/usr/bin/env bash
# Installs what is missing, builds, and starts the workstation. Arguments are
# passed to the program (for example -silence). The program folder is the
# build's bin folder unless VELMORA_APP_DIR names another.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
scripts/install-deps
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target velmora velmora-scansim
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    cat >&2 <<'MSG'
run.sh: there is no display to show the workstation on.
Start it from a desktop session, or give it a virtual display:
    xvfb-run -s "-screen 0 1920x1080x24" ./run.sh
(the workstation needs a screen of at least 1024x768).
MSG
    exit 1
fi
exec build/bin/velmora "$@"
