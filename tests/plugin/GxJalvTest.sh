#!/usr/bin/env bash
# Runs the built LV2 bundle in jalv on a JACK server with the dummy driver, with a fresh home: it must start, let
# MIDI played into it come out of its MIDI output (so its audio callback runs), and end with status 0 on SIGINT.
set -u
bundle="$1"

fail() { echo "FAIL: $*"; exit 1; }

command -v jalv >/dev/null || { echo "jalv is not installed"; exit 77; }
command -v jackd >/dev/null || { echo "jackd is not installed"; exit 77; }

source "$(dirname "$0")/../support/GxJackServer.sh"
work=$(mktemp -d)
pids=()
# Expanded at exit: every process started here goes, and the server too, since JACK allows only a few.
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# Waits up to 30 s for a condition, checking ten times a second.
wait_for() {
    for _ in $(seq 300); do
        eval "$1" && return 0
        sleep 0.1
    done
    return 1
}

gx_start_jackd "$work/jackd.log" -r 48000 -p 256 || fail "the JACK server did not start"
pids+=("$gx_jack_pid")

# The plug-in's URI, read from the bundle's manifest rather than repeated here.
uri=$(awk '/^<http/ { subject = $0 } /a lv2:Plugin/ { print subject; exit }' "$bundle/manifest.ttl" | tr -d '<>')
[ -n "$uri" ] || fail "no plug-in URI in $bundle/manifest.ttl"

# jalv reads commands from its input; an input that never ends keeps it running until it is told to stop.
mkdir -p "$work/home"
mkfifo "$work/input"
sleep infinity >"$work/input" &
pids+=($!)
# No display: jalv shows no interface here, and the plug-in must run without one.
env -u DISPLAY HOME="$work/home" XDG_CONFIG_HOME= XDG_DATA_HOME= LV2_PATH="$(dirname "$bundle")" \
    jalv -n gxjalv -x "$uri" <"$work/input" >"$work/jalv.log" 2>&1 &
jalv_pid=$!

midi_port() { jack_lsp -t gxjalv 2>/dev/null | grep -B1 'midi' | grep "^gxjalv:.*$1" | head -1; }
wait_for '[ -n "$(midi_port in)" ] && [ -n "$(midi_port out)" ]' \
    || { cat "$work/jalv.log"; kill "$jalv_pid" 2>/dev/null; fail "jalv did not show the plug-in's MIDI ports"; }
kill -0 "$jalv_pid" 2>/dev/null || { cat "$work/jalv.log"; fail "jalv ended at start"; }

# A note every quarter second into the plug-in; what comes out is written down.
jack_midiseq gxseq 12000 0 60 6000 >/dev/null 2>&1 &
pids+=($!)
jack_midi_dump gxdump >"$work/dump.log" 2>&1 &
pids+=($!)
wait_for 'jack_lsp gxseq:out >/dev/null 2>&1 && jack_lsp gxdump:input >/dev/null 2>&1' || fail "the MIDI tools did not start"
jack_connect gxseq:out "$(midi_port in)" || fail "could not connect the plug-in's MIDI input"
jack_connect "$(midi_port out)" gxdump:input || fail "could not connect the plug-in's MIDI output"

wait_for 'grep -qiE "90 (0x)?3c" "$work/dump.log"' \
    || { cat "$work/jalv.log" "$work/dump.log"; kill "$jalv_pid" 2>/dev/null; fail "no MIDI came out of the plug-in"; }
kill -0 "$jalv_pid" 2>/dev/null || { cat "$work/jalv.log"; fail "jalv ended while playing"; }

kill -INT "$jalv_pid"
wait_for '! kill -0 "$jalv_pid" 2>/dev/null' || { kill -KILL "$jalv_pid"; fail "jalv did not quit on SIGINT"; }
status=0
wait "$jalv_pid" || status=$?
[ "$status" -eq 0 ] || { cat "$work/jalv.log"; fail "jalv ended with status $status"; }
echo "jalv: started, passed MIDI through the plug-in and quit with status 0"
