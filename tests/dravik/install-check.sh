#!/usr/bin/env bash
# Installs the dravik components alone into a scratch prefix, checks that the
# library exports only its public interface, then builds a program against the
# installed headers and library (found through dravik.pc) and runs it.
# Arguments: cmake, build folder, C++ compiler, consumer source.
set -euo pipefail
cmake=$1 build=$2 cxx=$3 consumer=$4
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

for component in dravik dravik-dev; do
    "$cmake" --install "$build" --component $component --prefix "$prefix" >/dev/null
done
pcdir=$(dirname "$(find "$prefix" -name dravik.pc)")
libdir=$(dirname "$pcdir")
lib="$libdir/libdravik.so"
[ -e "$lib" ] || { echo "libdravik.so was not installed"; exit 1; }

exports=$(nm -DC --defined-only "$lib" | cut -d' ' -f3-)
public='^(JpegFile::|COverlay::|CBasePixel::|CPixelRGB24::|(vtable|typeinfo|typeinfo name) for (JpegFile|COverlay|CBasePixel|CPixelRGB24)$|SetDravikMessageHandler\(|g_iTestOneFrame$)'
if unexpected=$(grep -vE "$public" <<<"$exports"); then
    echo "libdravik exports more than its interface:"
    echo "$unexpected"
    exit 1
fi
for name in 'JpegFile::JpegFileToRGB(' 'JpegFile::SaveSonoFile(' 'COverlay::DoTitleOverlay(' \
    'COverlay::CreateTitleDIBBits(' 'CPixelRGB24::PaintPixel(' 'vtable for COverlay' \
    'SetDravikMessageHandler(' 'g_iTestOneFrame'; do
    grep -qF "$name" <<<"$exports" || { echo "libdravik does not export $name"; exit 1; }
done

flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --define-variable=prefix="$prefix" --cflags --libs dravik)
# shellcheck disable=SC2086
"$cxx" -std=c++20 -Wall -Wextra -Werror "$consumer" $flags -o "$prefix/consumer"
LD_LIBRARY_PATH="$libdir" "$prefix/consumer"
