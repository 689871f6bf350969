#!/usr/bin/env bash
# package-check.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 version=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "package-check: $*" >&2
    exit 1
}

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
arch=$(dpkg --print-architecture)
deb=$scratch/out/velmora_${version}_$arch.deb
dev=$scratch/out/velmora-dev_${version}_$arch.deb
if [ ! -f "$deb" ] || [ ! -f "$dev" ]; then
    fail "expected velmora and velmora-dev $version, got: $(ls "$scratch/out")"
fi

# Control fields: the version of the project, the libraries the binaries link
# found by dpkg-shlibdeps, and the programs and data the workstation uses.
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "wrong version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in 'libc6 (>=' libqt6widgets6 libqt6printsupport6 libsqlite3-0 libdcmtk17 libhpdf \
    libopencv-imgcodecs libjpeg62-turbo libfreetype6 adduser \
    'libreoffice-writer | libreoffice-writer-nogui' fonts-wqy-zenhei fonts-liberation \
    qt6-image-formats-plugins qt6-translations-l10n qt6-qpa-plugins; do
    grep -qF "$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
# The package carries its own libkorvel and libdravik.
if grep -Eq 'korvel|dravik' <<<"$depends"; then fail "Depends names a bundled library: $depends"; fi
[ "$(dpkg-deb -f "$dev" Depends)" = "velmora (= $version), qt6-base-dev" ] ||
    fail "velmora-dev Depends: $(dpkg-deb -f "$dev" Depends)"

# Contents and modes: a read-only program in /opt, the desktop integration in
# /usr/share, nothing in /var (postinst makes the program folder), and the
# development files only in velmora-dev.
listing=$(dpkg-deb -c "$deb")
devlisting=$(dpkg-deb -c "$dev")
has() { # has LISTING MODE PATH
    grep -Eq "^$2 root/root .* \./$3( ->.*)?\$" <<<"$1" || fail "missing $2 $3"
}
has "$listing" -rwxr-xr-x opt/velmora/bin/velmora
has "$listing" -rwxr-xr-x opt/velmora/lib/velmora/velmora
has "$listing" -rwxr-xr-x opt/velmora/bin/velmora-scansim
has "$listing" -rw-r--r-- 'opt/velmora/lib/libkorvel\.so\.1\.0\.0'
has "$listing" lrwxrwxrwx 'opt/velmora/lib/libkorvel\.so\.1'
has "$listing" -rw-r--r-- "opt/velmora/lib/libdravik\\.so\\.${version}"
for file in Chinese_S.ini English.ini French.ini velmora-fonts.conf mode/0/Template mode/1/1_0 \
    mode/2/Template; do
    has "$listing" -rw-r--r-- "opt/velmora/lib/velmora/$file"
done
has "$listing" -rw-r--r-- usr/share/applications/velmora.desktop
for size in 16 22 24 32 48 64 128 256; do
    has "$listing" -rw-r--r-- "usr/share/icons/hicolor/${size}x$size/apps/velmora.png"
done
has "$listing" -rw-r--r-- usr/share/icons/hicolor/scalable/apps/velmora.svg
has "$listing" -rw-r--r-- usr/share/doc/velmora/copyright
has "$listing" -rw-r--r-- usr/share/doc/velmora/changelog.gz
if grep -E ' \./(var|etc|usr/local|home|root)/|include/|/cmake/|pkgconfig|\.so ->' <<<"$listing"; then
    fail "velmora carries files that do not belong to it"
fi
if grep -E '^.....w|^........w' <<<"$listing"$'\n'"$devlisting" | grep -v '^l'; then
    fail "files writable by others than root"
fi
has "$devlisting" -rw-r--r-- opt/velmora/include/korvel/ImageFormat.h
has "$devlisting" -rw-r--r-- opt/velmora/include/dravik/JpegFile.h
has "$devlisting" -rw-r--r-- opt/velmora/lib/cmake/Korvel/KorvelConfig.cmake
has "$devlisting" -rw-r--r-- opt/velmora/lib/pkgconfig/dravik.pc
has "$devlisting" lrwxrwxrwx 'opt/velmora/lib/libkorvel\.so'
has "$devlisting" lrwxrwxrwx 'opt/velmora/lib/libdravik\.so'
has "$devlisting" -rw-r--r-- usr/share/doc/velmora-dev/copyright
if grep -v '^l' <<<"$devlisting" | grep -E 'lib/velmora/|\.so\.[0-9]'; then
    fail "velmora-dev carries files of velmora"
fi
# Listed whole first: grep -q stops reading at its match, and the writer it
# leaves behind would fail the pipeline.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -tv)
grep -Eq '^-rwxr-xr-x .* \./postinst$' <<<"$control" || fail "postinst missing or not executable"

lintian --fail-on error --tag-display-limit 0 "$deb" "$dev" \
    >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log" >&2; fail "lintian reports errors"; }

# Unpacked into a scratch root: the program resolves every library, its own
# libkorvel beside it, and the launcher prepares the program folder it names.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg --root="$root" --force-not-root --force-depends --unpack "$deb" "$dev" >/dev/null
program=$root/opt/velmora/lib/velmora/velmora
libs=$(ldd "$program")
if grep -q 'not found' <<<"$libs"; then fail "unresolved libraries: $libs"; fi
korvel=$(awk '$1 == "libkorvel.so.1" {print $3}' <<<"$libs")
[ "$(readlink -f "$korvel")" = "$root/opt/velmora/lib/libkorvel.so.1.0.0" ] ||
    fail "libkorvel is not the package's own: $libs"
cflags=$(PKG_CONFIG_PATH=$root/opt/velmora/lib/pkgconfig pkg-config --cflags dravik)
grep -qF -- "-I$root/opt/velmora/lib/pkgconfig/../../include" <<<"$cflags" ||
    fail "dravik.pc does not follow its place"

# The program itself is swapped for a probe that reports what it was given.
cat >"$program" <<'PROBE'
#!/bin/sh
printf '%s\n%s\n%s\n' "$VELMORA_APP_DIR" "$VELMORA_LAUNCHER" "$(umask)" >"$PROBE"
PROBE
export PROBE=$scratch/probe
data=$scratch/data
mkdir -p "$data/mode/1"
printf 'edited by the clinic\n' >"$data/English.ini"
printf 'own phrase\n' >"$data/mode/1/1_0"
(umask 022 && VELMORA_APP_DIR=$data "$root/opt/velmora/bin/velmora" -silence)
[ "$(cat "$PROBE")" = "$data"$'\n'"$root/opt/velmora/bin/velmora"$'\n'0002 ] ||
    fail "launcher handed over: $(cat "$PROBE")"
[ "$(cat "$data/English.ini")" = "edited by the clinic" ] || fail "an edited language file was replaced"
[ "$(cat "$data/mode/1/1_0")" = "own phrase" ] || fail "an edited phrase file was replaced"
cmp -s "$data/French.ini" "$root/opt/velmora/lib/velmora/French.ini" || fail "French.ini not copied"
cmp -s "$data/mode/0/Template" "$root/opt/velmora/lib/velmora/mode/0/Template" ||
    fail "mode/0/Template not copied"
# What the launcher makes, every member of the group can change.
for made in French.ini mode/0 mode/0/Template Patient.db; do
    [ -n "$(find "$data/$made" -maxdepth 0 -perm -g+w)" ] || fail "$made is not group-writable"
done
[ ! -s "$data/Patient.db" ] || fail "the launcher wrote into Patient.db"
printf 'cases' >"$data/Patient.db"
VELMORA_APP_DIR=$data "$root/opt/velmora/bin/velmora"
[ "$(cat "$data/Patient.db")" = cases ] || fail "an existing Patient.db was touched"

# A program folder the launcher cannot write still starts the program, which
# then tells the user what it cannot do.
touch "$scratch/plain-file"
rm -f "$PROBE"
VELMORA_APP_DIR=$scratch/plain-file/velmora "$root/opt/velmora/bin/velmora" 2>"$scratch/warning" ||
    fail "the launcher gave up on a folder it cannot write"
[ -f "$PROBE" ] || fail "the program was not started"
grep -q "cannot write" "$scratch/warning" || fail "no word about the folder: $(cat "$scratch/warning")"
