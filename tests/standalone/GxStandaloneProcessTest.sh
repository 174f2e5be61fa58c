#!/usr/bin/env bash
# Runs the program as a user would, under a virtual display, with a fresh home and no sound server: it must start,
# create its storage layout, and quit on SIGTERM and on SIGINT with status 0, having written its two files.
set -u
program="$1"

fail() { echo "FAIL: $*"; exit 1; }

run_once() {
    local signal="$1" home
    home=$(mktemp -d)
    trap 'rm -rf "$home"' RETURN
    local data="$home/.config/Quellafonic/Trommix 3" music="$home/Music/Quellafonic/Trommix 3"

    HOME="$home" XDG_CONFIG_HOME= XDG_DATA_HOME= "$program" >"$home/out.log" 2>&1 &
    local pid=$!

    # Started once the preset folders exist and the window has had a moment to map.
    for _ in $(seq 100); do
        [ -d "$data/Presets/User" ] && break
        kill -0 "$pid" 2>/dev/null || { cat "$home/out.log"; fail "program ended at start"; }
        sleep 0.1
    done
    sleep 1
    kill -0 "$pid" 2>/dev/null || { cat "$home/out.log"; fail "program ended after start"; }

    kill "-$signal" "$pid"
    local status=0
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && { kill -KILL "$pid"; fail "no quit on SIG$signal"; }
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || { cat "$home/out.log"; fail "SIG$signal: exit status $status"; }

    for entry in "$data/Presets/Factory" "$data/Presets/User" "$data/Presets/ImageCache" \
                 "$music/Imported Samples" "$music/Exported Loops"; do
        [ -d "$entry" ] || fail "missing folder $entry"
    done
    for entry in "$data/state.gxx" "$data/MidiMappings.gxx"; do
        [ -s "$entry" ] || fail "missing file $entry"
    done
    grep -q '<Quellafonic.Trommix3_StandaloneState' "$data/state.gxx" || fail "state.gxx has no state"
    grep -q 'audio-device=""' "$data/state.gxx" || fail "state.gxx names a device although none is open"
    ls -A "$data" | grep -q '^\.' && fail "a temporary file was left behind"
    echo "SIG$signal: quit with status 0, files written"
}

run_once TERM
run_once INT
