#!/usr/bin/env bash
# Runs the program as a user would, under a virtual display, with a fresh home. Without a second argument there is no
# sound server: it must start, create its storage layout, and quit on SIGTERM and on SIGINT with status 0, having
# written its two files. With "jack" it plays on a JACK server with the dummy driver, and a second start reopens the
# device the first one wrote down.
set -u
program="$1"
mode="${2:-}"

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
    [ "$(find "$music/Factory Samples" -name '*.wav' | wc -l)" -ge 64 ] || fail "the factory kit is not in place"
    [ "$(find "$data/Presets/Factory" -name '*.gxp' | wc -l)" -ge 17 ] || fail "the factory presets are not in place"
    grep -q '<Quellafonic.Trommix3_StandaloneState' "$data/state.gxx" || fail "state.gxx has no state"
    grep -q 'audio-device=""' "$data/state.gxx" || fail "state.gxx names a device although none is open"
    ls -A "$data" | grep -q '^\.' && fail "a temporary file was left behind"
    echo "SIG$signal: quit with status 0, files written"
}

run_with_jack() {
    command -v jackd >/dev/null || { echo "jackd is not installed"; exit 77; }
    export JACK_DEFAULT_SERVER="gxtest-$$"
    export JACK_NO_AUDIO_RESERVATION=1
    local home
    home=$(mktemp -d)
    jackd --no-realtime -d dummy -r 48000 -p 256 >"$home/jackd.log" 2>&1 &
    local jack=$!
    # Expanded now: the function's locals are gone by the time the script exits, and a server left running
    # takes one of the few slots JACK allows.
    trap "kill $jack 2>/dev/null; wait $jack 2>/dev/null; rm -rf '$home'" EXIT
    for _ in $(seq 50); do
        jack_lsp >/dev/null 2>&1 && break
        sleep 0.1
    done
    jack_lsp >/dev/null 2>&1 || { cat "$home/jackd.log"; fail "the JACK server did not start"; }

    local data="$home/.config/Quellafonic/Trommix 3"
    for round in first second; do
        HOME="$home" XDG_CONFIG_HOME= XDG_DATA_HOME= "$program" >"$home/out.log" 2>&1 &
        local pid=$! connected=""
        for _ in $(seq 100); do
            if jack_lsp -c 2>/dev/null | grep -A1 ':out_1$' | grep -q 'system:playback_1'; then
                connected=yes
                break
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        [ -n "$connected" ] || { kill -KILL "$pid" 2>/dev/null; cat "$home/out.log"; fail "$round start: no output on JACK"; }

        kill -TERM "$pid"
        local status=0
        wait "$pid" || status=$?
        [ "$status" -eq 0 ] || fail "$round start: exit status $status"
        grep -q 'audio-device="system"' "$data/state.gxx" || fail "$round start: state.gxx does not name the JACK device"
        echo "$round start: played on JACK, quit with status 0"
    done
}

if [ "$mode" = jack ]; then
    run_with_jack
else
    run_once TERM
    run_once INT
fi
