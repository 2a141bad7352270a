#!/bin/sh
# Installs every Debian package the project needs; skips what is present.
# Safe to run again and again. Needs root (or sudo) only when something is missing.
set -eu

PACKAGES="
build-essential
cmake
ninja-build
pkg-config
git
qt6-base-dev
qt6-base-dev-tools
libqt6opengl6-dev
libgl-dev
libgtest-dev
libgmock-dev
libbenchmark-dev
libjpeg62-turbo-dev
libfontconfig-dev
libxcb1-dev
libfluidsynth-dev
libsdl2-dev
fonts-ipafont
fonts-liberation2
fonts-unifont
timgm6mb-soundfont
xvfb
xauth
clang
libclang-rt-14-dev
dpkg-dev
file
poppler-utils
ghostscript
mupdf-tools
fonts-dejavu-core
"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "install-deps: every package is present"
    exit 0
fi

echo "install-deps: installing:$missing"
SUDO=""
if [ "$(id -u)" != 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
