#!/usr/bin/env bash
# Draws the README's pictures anew from the real program, each on a private Xvfb display with a
# simulated device in a fresh data root: docs/main-window.png (the Torran Pad's map with its Play
# control picked), docs/device-settings.png (the same pad's device settings) and docs/librarian.png
# (the Quandor's librarian once it has read the synthesizer's presets). The places clicked are the
# program tests' (tests/app/program): when the window's layout changes, change them with those.
# Usage: tools/draw_readme_pictures.sh [program]   (default: build/release/bin/Norvane)
# Needs xdotool and ImageMagick (apt-get install imagemagick).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(realpath "${1:-$root/build/release/bin/Norvane}")"

# The whole run on a display of its own, as the tests run.
if [ -z "${NRV_PICTURES_DISPLAY:-}" ]; then
    export NRV_PICTURES_DISPLAY=1
    exec "$root/tests/support/run-on-own-display.sh" "$0" "$program"
fi

for tool in xdotool import; do
    command -v "$tool" >/dev/null || { echo "$0: $tool is missing" >&2; exit 1; }
done

work="$(mktemp -d)"
pid=""
finish() {
    if [ -n "$pid" ]; then
        kill -INT "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap finish EXIT

# Waits up to a minute until the log holds the text.
await() {
    for _ in $(seq 600); do
        grep -qF -- "$1" "$work/norvane.log" 2>/dev/null && return 0
        sleep 0.1
    done
    echo "$0: the program never logged \"$1\"" >&2
    exit 1
}

# Starts the program with the simulated device $1 and waits until it has selected it.
start() {
    local data="$work/data-$1"
    mkdir -p "$data/Velmora/Norvane/Resources"
    printf 'OutputFile %s\nExtendedFilename 0\ndescription notice\nmidi notice\n' "$work/norvane.log" \
        >"$data/Velmora/Norvane/Resources/log.conf"
    NORVANE_DATA_ROOT="$data" NORVANE_SIMULATED_DEVICES="$1" NORVANE_UPDATE_SERVER="" "$program" >/dev/null 2>&1 &
    pid=$!
    await "Update device OK"
}

stop() {
    kill -INT "$pid"
    wait "$pid" || true
    pid=""
}

# The program's widest shown window: its main window.
window() {
    local id widest="" width best=0
    for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
        width="$(xdotool getwindowgeometry "$id" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')"
        if [ "${width:-0}" -gt "$best" ]; then
            best=$width
            widest=$id
        fi
    done
    echo "$widest"
}

click() {
    xdotool mousemove --window "$(window)" "$1" "$2" click 1
}

# Writes the main window to docs/$1.png once two looks half a second apart see the same.
shoot() {
    local id last="$work/last.png" now="$work/now.png"
    id="$(window)"
    # Away from the window, so that no hover or tooltip shows.
    xdotool mousemove 1590 1190
    import -window "$id" -strip "png:$last"
    for _ in $(seq 40); do
        sleep 0.5
        import -window "$id" -strip "png:$now"
        cmp -s "$last" "$now" && break
        mv "$now" "$last"
    done
    convert "$now" -strip -define png:compression-level=9 -define png:compression-filter=5 \
        "$root/docs/$1.png"
    echo "docs/$1.png: $(identify -format '%w x %h' "$root/docs/$1.png"), $(stat -c %s "$root/docs/$1.png") bytes"
}

start TorranPad
# The map's tab, then the Play control on its picture.
click 588 50
sleep 1
click 848 355
shoot main-window
# The DEVICE SETTINGS tab.
click 909 50
shoot device-settings
stop

start Quandor
await "Read the information of 256 presets from the synthesizer"
shoot librarian
stop
