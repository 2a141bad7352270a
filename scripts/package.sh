#!/bin/sh
# Builds the user build (Release) and its Debian package, then checks the
# package: its file list holds the program folder, the commands, the desktop
# entries, the MIME type and the icons, and its dependencies name the shared
# libraries' packages, the fonts and a SoundFont. Prints where the package is.
set -eu
cd "$(dirname "$0")/.."
./scripts/build-release.sh
(cd build/release && cpack -G DEB >/dev/null)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/release/CPackConfig.cmake)
deb="build/release/scorvex_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "package: no $deb" >&2; exit 1; }

fail() {
    echo "package: $*" >&2
    exit 1
}
listing=$(dpkg-deb -c "$deb")
contents=$(printf '%s\n' "$listing" | awk '{ print $6 }')
for path in \
    ./usr/lib/scorvex/scorvexw ./usr/lib/scorvex/tunecask ./usr/lib/scorvex/rcpeditor \
    ./usr/lib/scorvex/tpconv ./usr/lib/scorvex/libtonepad.so ./usr/lib/scorvex/libndmlib.so \
    ./usr/lib/scorvex/scorvexw.html ./usr/lib/scorvex/sample/01-twinkle.mid \
    ./usr/bin/scorvexw ./usr/bin/tunecask ./usr/bin/rcpeditor ./usr/bin/tpconv \
    ./usr/share/applications/scorvexw.desktop ./usr/share/applications/tunecask.desktop \
    ./usr/share/mime/packages/scorvex.xml \
    ./usr/share/icons/hicolor/scalable/apps/scorvexw.svg \
    ./usr/share/icons/hicolor/scalable/apps/tunecask.svg; do
    printf '%s\n' "$contents" | grep -qx "$path" || fail "$deb lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libfluidsynth libsdl2 libjpeg62-turbo fonts-ipafont fonts-liberation2 fonts-unifont timgm6mb-soundfont; do
    printf '%s\n' "$depends" | grep -q "$dep" || fail "$deb does not depend on $dep (Depends: $depends)"
done
printf '%s\n' "$listing" | grep -q ' ./usr/bin/scorvexw -> ../lib/scorvex/scorvexw$' || fail "/usr/bin/scorvexw is no link into the program folder"
echo "Wrote $deb"
