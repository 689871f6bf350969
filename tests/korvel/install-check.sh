#!/usr/bin/env bash
# install-check.sh CMAKE BUILD_DIR CONSUMER_SOURCE_DIR
# Installs the korvel components into a scratch prefix and checks what another
# program would get from it.
set -euo pipefail
cmake=$1 build=$2 consumer=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

for component in korvel korvel-dev; do
    "$cmake" --install "$build" --component $component --prefix "$prefix" >/dev/null
done
header=$prefix/include/korvel/ImageFormat.h
library=$(ls "$prefix"/lib*/libkorvel.so.1)
test -f "$header"
test -f "$(dirname "$library")/cmake/Korvel/KorvelConfig.cmake"

# The public header includes nothing but the standard library.
if grep -E '^\s*#\s*include' "$header" | grep -v '<cstdint>'; then
    echo "public header includes more than <cstdint>" >&2
    exit 1
fi

# Every exported definition belongs to CImageFormat.
leaked=$(nm -D --defined-only "$library" | awk '$2 != "A" {print $3}' | c++filt | grep -v 'CImageFormat' || true)
if [ -n "$leaked" ]; then
    echo "libkorvel exports more than CImageFormat:" >&2
    echo "$leaked" >&2
    exit 1
fi

"$cmake" -S "$consumer" -B "$scratch/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
"$cmake" --build "$scratch/build" >/dev/null
"$scratch/build/korvel_consumer"
