#!/bin/sh
# Installs a build into a temporary prefix (with a blank in its name) and
# uses it as a user would: the commands from PATH, in a working folder of
# their own, with a fresh HOME. Checks the program folder, the command
# links, the desktop entries and the MIME type, prints a sample song with
# "scorvexw /P", converts it with tpconv and prints the converted song, and
# checks that nothing under the prefix changed meanwhile.
#
#   check_install.sh BUILD_DIR SOURCE_DIR [CMAKE]
set -eu
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
cmake=${3:-cmake}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/pre fix"
"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 ||
    { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
programs="$prefix/lib/scorvex"

# --- The tree --------------------------------------------------------------
for f in scorvexw tunecask rcpeditor tpconv; do
    [ -f "$programs/$f" ] && [ -x "$programs/$f" ] || fail "no program $programs/$f"
done
for f in libtonepad.so libndmlib.so scorvexw.html; do
    [ -f "$programs/$f" ] || fail "no $programs/$f"
done
cmp -s "$src/app/help/scorvexw.html" "$programs/scorvexw.html" || fail "help page differs from the source"
for song in "$src"/sample/*; do
    cmp -s "$song" "$programs/sample/$(basename "$song")" || fail "sample $(basename "$song") missing or different"
done
# Nothing in the installed files leads back into the build or source tree.
for f in scorvexw tunecask rcpeditor tpconv libtonepad.so libndmlib.so; do
    if readelf -d "$programs/$f" | grep -E 'RPATH|RUNPATH' | grep -qF -e "$build" -e "$src"; then
        fail "$f has a run path into the build: $(readelf -d "$programs/$f" | grep -E 'RPATH|RUNPATH')"
    fi
done

# The commands are links that resolve into the program folder (the programs
# find their folder through the file behind the link).
for c in scorvexw tunecask rcpeditor tpconv; do
    link="$prefix/bin/$c"
    [ -L "$link" ] || fail "$link is not a link"
    [ "$(readlink -f "$link")" = "$(readlink -f "$programs/$c")" ] || fail "$link leads to $(readlink -f "$link")"
    case "$(readlink "$link")" in
        /*) fail "$link is absolute: $(readlink "$link")" ;;
    esac
done

# --- Desktop entries, icons and the MIME type --------------------------------
apps="$prefix/share/applications"
# The program of the main Exec line (quoted when the path holds a blank, as
# the prefix here does; it holds nothing that needs an escape).
exec_program() {
    line=$(sed -n '/^\[Desktop Entry\]/,/^\[Desktop Action/s/^Exec=//p' "$1" | head -n 1)
    case "$line" in
        \"*) printf '%s\n' "$line" | sed 's/^"\([^"]*\)".*/\1/' ;;
        *) printf '%s\n' "${line%% *}" ;;
    esac
}
for e in scorvexw tunecask; do
    entry="$apps/$e.desktop"
    [ -f "$entry" ] || fail "no $entry"
    grep -qx '\[Desktop Entry\]' "$entry" || fail "$entry has no main group"
    grep -qx 'Type=Application' "$entry" || fail "$entry is no application entry"
    program=$(exec_program "$entry")
    [ "$program" = "$prefix/bin/$e" ] || fail "$entry runs '$program', not $prefix/bin/$e"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "$entry names icon '$icon', not installed"
done
grep -q '^MimeType=.*audio/midi;' "$apps/scorvexw.desktop" || fail "scorvexw.desktop does not open MIDI files"
grep -q '^MimeType=.*audio/x-rcp;' "$apps/scorvexw.desktop" || fail "scorvexw.desktop does not open RCP-family files"
grep -qF "Exec=\"$prefix/bin/scorvexw\" /P %f" "$apps/scorvexw.desktop" || fail "scorvexw.desktop has no print action"

# The MIME package is one the database tool takes, and gives the four
# extensions the type the desktop entry names.
mkdir -p "$tmp/mime/packages"
cp "$prefix/share/mime/packages/scorvex.xml" "$tmp/mime/packages/"
XDG_DATA_DIRS="$tmp" update-mime-database "$tmp/mime" 2>"$tmp/mime.log" || { cat "$tmp/mime.log" >&2; fail "update-mime-database"; }
[ ! -s "$tmp/mime.log" ] || { cat "$tmp/mime.log" >&2; fail "update-mime-database warned"; }
for ext in rcp r36 g36 g18; do
    grep -q ":audio/x-rcp:\*\.$ext$" "$tmp/mime/globs2" || fail "*.$ext is not audio/x-rcp"
done

# --- Using it ---------------------------------------------------------------
listing() {
    (cd "$prefix" &&
        find . -printf '%y %m %s %p -> %l\n' | LC_ALL=C sort &&
        find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum)
}
listing >"$tmp/before"

work="$tmp/work"
home="$tmp/home"
mkdir -p "$work" "$home"
cp "$src/sample/01-twinkle.mid" "$work/song.mid"
# A fresh user: no settings, no desktop folders of his own.
run() {
    (cd "$work" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u SVX_SOUNDFONT \
        HOME="$home" PATH="$prefix/bin:$PATH" QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$@")
}
is_pdf() {
    [ -f "$1" ] && [ "$(head -c 5 "$1")" = "%PDF-" ] && grep -aq '/Type /Page$' "$1"
}

run scorvexw /P song.mid >"$tmp/print.log" 2>&1 || { cat "$tmp/print.log" >&2; fail "scorvexw /P song.mid"; }
is_pdf "$work/song.pdf" || { cat "$tmp/print.log" >&2; fail "scorvexw /P wrote no PDF of song.mid"; }
[ -d "$home/.config/SVX" ] || fail "no settings folder in the user's configuration folder"

# tpconv loads libtonepad.so from the program folder; an RCP file and back.
run tpconv song.mid tune.rcp || fail "tpconv song.mid tune.rcp"
[ -s "$work/tune.rcp" ] || fail "tpconv wrote no tune.rcp"
run tpconv tune.rcp back.mid || fail "tpconv tune.rcp back.mid"
[ "$(head -c 4 "$work/back.mid")" = "MThd" ] || fail "back.mid is no MIDI file"

# scorvexw reads an RCP file through libtonepad.so of its program folder.
run scorvexw /P tune.rcp >"$tmp/print2.log" 2>&1 || { cat "$tmp/print2.log" >&2; fail "scorvexw /P tune.rcp"; }
is_pdf "$work/tune.pdf" || { cat "$tmp/print2.log" >&2; fail "scorvexw /P wrote no PDF of tune.rcp"; }

listing >"$tmp/after"
diff "$tmp/before" "$tmp/after" >&2 || fail "the runs changed files under the prefix"
echo "installed, printed, converted; the prefix is unchanged"
