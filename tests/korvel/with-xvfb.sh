#!/usr/bin/env bash
# Runs a command with the xcb platform against a private Xvfb server that
# listens on a local socket only and is stopped afterwards.
set -euo pipefail
numberFile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -br -nolisten tcp 3>"$numberFile" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$numberFile"' EXIT
# Xvfb writes its display number once it accepts connections.
for _ in $(seq 1 200); do
    [ -s "$numberFile" ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
[ -s "$numberFile" ] || { echo "Xvfb did not report a display" >&2; exit 1; }
DISPLAY=":$(head -n1 "$numberFile")" QT_QPA_PLATFORM=xcb "$@"
