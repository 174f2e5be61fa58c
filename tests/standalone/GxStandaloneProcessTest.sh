#!/usr/bin/env bash
# Runs the program as a user would, under a virtual display, each run on a fresh home. Every wait is for a condition
# (a file, a line of output, a port, the process's end) with a generous bound, never for a fixed time, so that the
# test holds on a loaded machine.
#
#   GxStandaloneProcessTest.sh PROGRAM            no sound server: it starts on the factory groove with the factory
#                                                 grooves in the smart set, creates its storage layout and quits on
#                                                 SIGTERM and on SIGINT with status 0, having written its two files;
#                                                 a damaged "state.gxx" (a pipe, a folder, absurd nesting) never stops
#                                                 a start or a quit; a sample on a drive that is away stays in it; a
#                                                 configuration drive that stops answering holds no quit, and the
#                                                 files from before stay; nor does a teardown that never ends, nor
#                                                 the first read of a library of a million favourites; the close
#                                                 button quits as SIGTERM does, with the same bound and note, also
#                                                 when the click brings the window to the front
#   GxStandaloneProcessTest.sh PROGRAM jack       on a JACK server with the dummy driver: the program plays under its
#                                                 own name, and a second start reopens the device the first wrote down
#   GxStandaloneProcessTest.sh PROGRAM signals [jack]
#                                                 SIGTERM, then SIGINT, at twenty moments from 0 to 1.5 s after the
#                                                 launch: every run quits with status 0 within 10 s, both files whole
#                                                 and no temporary file left
set -u
source "$(dirname "$0")/../support/GxJackServer.sh"
source "$(dirname "$0")/../support/GxProcessDiagnostics.sh"
program="$1"
mode="${2:-}"
withJack="${3:-}"

fail() { echo "FAIL: $*"; exit 1; }

# Run at exit whatever happened: the program and a JACK server left running would take their slots, homes their space.
cleanups=()
trap 'for cleanup in "${cleanups[@]}"; do eval "$cleanup"; done' EXIT
pid=""
cleanups+=('[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null')

# A fresh home in $newHome, removed at exit.
new_home() {
    newHome=$(mktemp -d)
    cleanups+=("rm -rf '$newHome'")
}

dataOf() { echo "$1/.config/Quellafonic/Trommix 3"; }

# Milliseconds since the epoch.
now() { date +%s%3N; }

# Starts the program on a home, its output in out.log there; the process id goes to $pid. The launcher blocks SIGINT
# and SIGTERM across the exec: a signal sent from the first instant of the program then waits for it instead of
# hitting the shell that is about to become it. The program unblocks both once it can take them.
launch() {
    local home="$1"
    # A runtime folder of its own: the program takes the note a quit leaves there, and the user's is not the test's.
    mkdir -p -m 700 "$home/run"
    GX_REPORT_FIRST_PAINT=1 HOME="$home" XDG_CONFIG_HOME='' XDG_DATA_HOME='' XDG_RUNTIME_DIR="$home/run" \
        perl -MPOSIX -e 'sigprocmask (SIG_BLOCK, POSIX::SigSet->new (SIGINT, SIGTERM)); exec { $ARGV[0] } @ARGV or exit 127' \
        "$program" >"$home/out.log" 2>&1 &
    pid=$!
    local target
    target=$(readlink -f "$program")
    for _ in $(seq 2000); do
        [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$target" ] && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.005
    done
    cat "$home/out.log"
    fail "the program did not start"
}

# Waits up to 60 s for the first painted window.
wait_for_window() {
    local home="$1"
    for _ in $(seq 600); do
        grep -q '^first paint at' "$home/out.log" && return 0
        kill -0 "$pid" 2>/dev/null || { cat "$home/out.log"; fail "program ended at start"; }
        sleep 0.1
    done
    gx_dump_threads "$pid"
    kill -KILL "$pid"
    fail "the window was never painted"
}

# Waits for the end a signal or a click began: status 0 within the seconds given, or a failure that names what began
# it (cause) and how a wrong status is told (label). A fifth argument is a command run at each look.
await_quit() {
    local home="$1" seconds="$2" cause="$3" label="$4" nudge="${5:-}" status=0 deadline
    deadline=$(($(now) + seconds * 1000))
    while kill -0 "$pid" 2>/dev/null && [ "$(now)" -lt "$deadline" ]; do
        [ -z "$nudge" ] || $nudge
        sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null; then
        gx_dump_threads "$pid"
        kill -KILL "$pid"
        cat "$home/out.log"
        fail "no quit within $seconds s of $cause"
    fi
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || { cat "$home/out.log"; fail "$label: exit status $status"; }
}

# Sends a signal and waits for the end: status 0 within 10 s, or within the seconds given third.
quit_with() {
    local signal="$1" home="$2" seconds="${3:-10}"
    kill "-$signal" "$pid"
    await_quit "$home" "$seconds" "SIG$signal" "SIG$signal"
}

# Finds the program's window, its id in $window and its width in $windowWidth, within 10 s.
find_window() {
    window=""
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Trommix 3$' 2>/dev/null | head -1)
        [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || fail "no window titled \"Trommix 3\""
    windowWidth=$(xwininfo -id "$window" | awk '/^ *Width:/ { print $2 }')
}

# The close button is the last of the title bar's buttons, at its right end; the title bar is 26 pixels high. Without
# a window manager the framework may wait for a next event to see the release of the click: the pointer moves on it.
nudge_close_button() {
    xdotool mousemove --window "$window" $((windowWidth - 10 + RANDOM % 2)) 14 2>/dev/null
}

# Clicks the close button of the window find_window found and waits up to 30 s for the end with status 0; cause tells
# the click apart in a failure.
quit_with_close_button() {
    local home="$1" cause="$2"
    xdotool mousemove --window "$window" $((windowWidth - 10)) 14 click 1 || fail "no click on the close button"
    await_quit "$home" 30 "$cause" "close button" nudge_close_button
}

# A document the program wrote is whole: the declaration first, its root closed last.
expect_whole() {
    local file="$1" root="$2"
    [ -f "$file" ] || fail "missing file $file"
    head -1 "$file" | grep -q '^<?xml version="1.0" encoding="UTF-8"?>' || fail "$file does not start as a document"
    grep -q "<$root" "$file" || fail "$file holds no $root"
    # Closed by its end tag, or by the end of its own tag when it has no children.
    tail -1 "$file" | tr -d '\r' | grep -Eq "(^</$root>|/>)$" || fail "$file is cut short"
}

expect_files_written() {
    local home="$1" data
    data=$(dataOf "$home")
    expect_whole "$data/state.gxx" Quellafonic.Trommix3_StandaloneState
    grep -q '<Quellafonic.Trommix3_State ' "$data/state.gxx" || fail "state.gxx does not keep the engine's state"
    expect_whole "$data/MidiMappings.gxx" "$(grep -o '<[A-Za-z][A-Za-z0-9._-]*' "$data/MidiMappings.gxx" | head -1 | cut -c2-)"
    local left
    left=$(find "$home" -name '*.gxtmp')
    [ -z "$left" ] || fail "temporary files left behind: $left"
}

#==============================================================================
run_once() {
    local signal="$1" home
    new_home
    home=$newHome
    local data music
    data=$(dataOf "$home")
    music="$home/Music/Quellafonic/Trommix 3"

    launch "$home"
    wait_for_window "$home"
    quit_with "$signal" "$home"

    for entry in "$data/Presets/Factory" "$data/Presets/User" "$data/Presets/ImageCache" \
                 "$music/Imported Samples" "$music/Exported Loops"; do
        [ -d "$entry" ] || fail "missing folder $entry"
    done
    expect_files_written "$home"
    [ "$(find "$music/Factory Samples" -name '*.wav' | wc -l)" -ge 64 ] || fail "the factory kit is not in place"
    [ "$(find "$data/Presets/Factory" -name '*.gxp' | wc -l)" -ge 17 ] || fail "the factory presets are not in place"
    grep -q 'audio-device=""' "$data/state.gxx" || fail "state.gxx names a device although none is open"
    grep -q 'loaded-preset="FHouse Classic"' "$data/state.gxx" || fail "a first start did not open the factory groove"
    # A quit leaves its last changes in its journal beside the index; the next start folds them in. The library is
    # the two together.
    cat "$data/Presets/library.gxx" "$data/Presets"/.library.journal-*.gxx 2>/dev/null | grep -q '<S>FHouse Classic</S>' \
        || fail "the factory grooves are not in the smart set"
    echo "SIG$signal: quit with status 0, files written, the factory groove open"
}

# A "state.gxx" that is no state file: the program starts all the same and quits with status 0.
run_damaged() {
    local kind="$1" home data
    new_home
    home=$newHome
    data=$(dataOf "$home")
    mkdir -p "$data"
    case "$kind" in
        pipe) mkfifo "$data/state.gxx" ;;
        folder) mkdir "$data/state.gxx" ;;
        nesting) perl -e 'print "<Quellafonic.Trommix3_StandaloneState>", "<a>" x 40000' >"$data/state.gxx" ;;
    esac

    launch "$home"
    wait_for_window "$home"
    quit_with TERM "$home"

    if [ "$kind" = folder ]; then
        [ -d "$data/state.gxx" ] || fail "the folder named state.gxx went"
        grep -q 'settings could not be saved' "$home/out.log" || fail "the failed save of the settings was not told"
    else
        expect_whole "$data/state.gxx" Quellafonic.Trommix3_StandaloneState
    fi
    echo "state.gxx as a $kind: started and quit with status 0"
}

# Track 1's sample lies on a drive that is not plugged in at the start: the session written at the quit still names
# it, so that the track gets it back once the drive is.
run_sample_away() {
    local home data sample
    new_home
    home=$newHome
    data=$(dataOf "$home")
    sample="$home/Drive/Kits/kick.wav"

    launch "$home"
    wait_for_window "$home"
    quit_with TERM "$home"
    perl -pi -e "s| s0=\"[^\"]*\"| s0=\"$sample\"|" "$data/state.gxx"
    grep -q " s0=\"$sample\"" "$data/state.gxx" || fail "track 1 could not be pointed at the drive"

    launch "$home"
    wait_for_window "$home"
    quit_with TERM "$home"
    expect_files_written "$home"
    grep -q " s0=\"$sample\"" "$data/state.gxx" || fail "the sample whose drive is away left state.gxx"
    echo "a sample whose drive is away stays in state.gxx across a start and a quit"
}

# The configuration folder's drive stops answering before the quit: its writes are held for ever (the program's own
# stand-in for a hung mount), and the quit ends all the same, telling which files were not saved, and noting them in
# the runtime folder for the next start, which takes the note to tell the user. The files of the session before stay
# as they were.
run_hung_drive() {
    local home data
    new_home
    home=$newHome
    data=$(dataOf "$home")

    launch "$home"
    wait_for_window "$home"
    quit_with TERM "$home"
    expect_files_written "$home"
    cp "$data/state.gxx" "$home/state.before"
    cp "$data/MidiMappings.gxx" "$home/mappings.before"

    local note="$home/run/Trommix 3/unsaved-at-quit.gxx"
    GX_HOLD_QUIT_WRITES=1 launch "$home"
    wait_for_window "$home"
    # The quit waits a few seconds for its files: the bound leaves room for a loaded machine.
    quit_with TERM "$home" 30
    # Attributes may wrap onto lines of their own.
    local noted
    noted=$(tr -s ' \r\n' ' ' <"$note" 2>/dev/null) || fail "no note for the next start"
    grep -q 'name="the settings" path="[^"]*state.gxx" unanswered="1"' <<<"$noted" || { echo "$noted"; fail "the unsaved settings were not noted for the next start"; }
    grep -q 'name="the MIDI mappings" path="[^"]*MidiMappings.gxx"' <<<"$noted" || fail "the unsaved mappings were not noted for the next start"
    grep -q 'the settings could not be saved to .* in time' "$home/out.log" || { cat "$home/out.log"; fail "the unsaved settings were not told"; }
    grep -q 'the MIDI mappings could not be saved to .* in time' "$home/out.log" || fail "the unsaved mappings were not told"
    cmp -s "$data/state.gxx" "$home/state.before" || fail "state.gxx changed although its write never ended"
    cmp -s "$data/MidiMappings.gxx" "$home/mappings.before" || fail "MidiMappings.gxx changed although its write never ended"

    launch "$home"
    wait_for_window "$home"
    for _ in $(seq 600); do
        [ -e "$note" ] || break
        sleep 0.1
    done
    [ ! -e "$note" ] || fail "the next start did not take the note"
    quit_with TERM "$home"
    expect_files_written "$home"
    echo "a drive that stops answering: quit with status 0, the files from before kept, the next start told"
}

# The teardown at quit is held for ever, as by a job or device waiting in a drive that stopped answering (the program's
# own stand-in): the quit is cut short within its bound all the same, and says so. The files, written beside the
# teardown, are whole.
run_held_teardown() {
    local home data
    new_home
    home=$newHome
    data=$(dataOf "$home")

    GX_HOLD_QUIT_TEARDOWN=1 launch "$home"
    wait_for_window "$home"
    quit_with TERM "$home" 30
    grep -q 'the quit did not end in time' "$home/out.log" || { cat "$home/out.log"; fail "the cut-short quit was not told"; }
    expect_whole "$data/state.gxx" Quellafonic.Trommix3_StandaloneState
    echo "a teardown that never ends: quit cut short with status 0, state.gxx whole"
}

# Track 1's sample lies on a stick whose driver stopped answering (the program's own stand-in for one): the window
# paints all the same, and the quit keeps the sample in the session, to be loaded once the stick answers.
run_sample_drive_hung() {
    local home data sample launched painted
    new_home
    home=$newHome
    data=$(dataOf "$home")
    sample="$home/Stick/Kits/kick.wav"

    launch "$home"
    wait_for_window "$home"
    quit_with TERM "$home"
    mkdir -p "$(dirname "$sample")"
    cp "$(find "$home/Music" -name '*.wav' | head -1)" "$sample"
    perl -pi -e "s| s0=\"[^\"]*\"| s0=\"$sample\"|" "$data/state.gxx"
    grep -q " s0=\"$sample\"" "$data/state.gxx" || fail "track 1 could not be pointed at the stick"

    launched=$(now)
    GX_HANG_SAMPLE_DRIVE="$home/Stick" launch "$home"
    wait_for_window "$home"
    painted=$(grep -m1 '^first paint at' "$home/out.log" | awk '{ print $4 }')
    quit_with TERM "$home"
    expect_files_written "$home"
    grep -q " s0=\"$sample\"" "$data/state.gxx" || fail "the sample whose stick hangs left state.gxx"
    echo "a sample on a stick that does not answer: first paint $((painted - launched)) ms after the launch, the sample kept"
}

# The configuration folder's drive stops answering and the user clicks the window's close button: the quit takes the
# same way as on SIGTERM, ends within its bound with status 0 and leaves the note naming both files, also when the
# teardown is held too, which then runs past the deadline.
run_close_button_hung() {
    local held="$1" home data
    new_home
    home=$newHome
    data=$(dataOf "$home")
    local note="$home/run/Trommix 3/unsaved-at-quit.gxx"

    case "$held" in
        writes) GX_HOLD_QUIT_WRITES=1 launch "$home" ;;
        teardown) GX_HOLD_QUIT_WRITES=1 GX_HOLD_QUIT_TEARDOWN=1 launch "$home" ;;
    esac
    wait_for_window "$home"
    find_window
    quit_with_close_button "$home" "a click on the close button ($held held)"

    local noted
    noted=$(tr -s ' \r\n' ' ' <"$note" 2>/dev/null) || { cat "$home/out.log"; fail "no note for the next start ($held held)"; }
    grep -q 'name="the settings" path="[^"]*state.gxx" unanswered="1"' <<<"$noted" || { echo "$noted"; fail "the unsaved settings were not noted ($held held)"; }
    grep -q 'name="the MIDI mappings" path="[^"]*MidiMappings.gxx"' <<<"$noted" || fail "the unsaved mappings were not noted ($held held)"
    grep -q 'the settings could not be saved to .* in time' "$home/out.log" || { cat "$home/out.log"; fail "the unsaved settings were not told ($held held)"; }
    [ ! -e "$data/state.gxx" ] || fail "state.gxx was written although its write never ended"
    echo "close button with the $held held: quit with status 0, both files named and noted"
}

# The window comes to the front with the very click on its close button, while what it does on coming to the front
# waits for ever on a drive (the program's own stand-in): the click quits all the same, writing both files.
run_close_button_coming_to_front() {
    local home
    new_home
    home=$newHome

    GX_HOLD_COMING_TO_FRONT=1 launch "$home"
    wait_for_window "$home"
    find_window

    # Active once (the first time asks nothing), then not: the focus goes to the screen's root window.
    xdotool mousemove --window "$window" 500 400 click 1 || fail "no click on the editor"
    xdotool windowfocus "$(xwininfo -root | awk '/Window id/ { print $4 }')" || fail "the focus could not leave"
    quit_with_close_button "$home" "a click on the close button that brought the window to the front"
    expect_files_written "$home"
    echo "close button bringing the window to the front: quit with status 0, files written"
}

#==============================================================================
start_jack() {
    command -v jackd >/dev/null || { echo "jackd is not installed"; exit 77; }
    new_home
    jackHome=$newHome
    # Registered before the start so that a server half started is stopped too.
    cleanups+=("gx_stop_jackd")
    gx_start_jackd "$jackHome/jackd.log" -r 48000 -p 256 || fail "the JACK server did not start"
}

# Waits up to 60 s for the program's first output port to reach the system's first playback port. Each question to
# the server is bounded too: a server kept waiting by a client that hangs answers slowly, or never.
wait_for_jack_output() {
    local home="$1" deadline
    deadline=$(($(now) + 60000))
    while [ "$(now)" -lt "$deadline" ]; do
        timeout 10 jack_lsp -c 2>/dev/null | grep -A1 '^Trommix 3:out_1$' | grep -q 'system:playback_1' && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && gx_dump_threads "$pid"
    kill -KILL "$pid" 2>/dev/null
    cat "$home/out.log"
    timeout 10 jack_lsp 2>/dev/null
    fail "no output on JACK under the program's name"
}

run_with_jack() {
    start_jack
    local home="$jackHome" data
    data=$(dataOf "$home")
    for round in first second; do
        launch "$home"
        wait_for_jack_output "$home"
        quit_with TERM "$home"
        grep -q 'audio-device="system"' "$data/state.gxx" || fail "$round start: state.gxx does not name the JACK device"
        expect_files_written "$home"
        echo "$round start: played on JACK as \"Trommix 3\", quit with status 0"
    done
}

# Twenty moments from 0 to 1.5 s after the launch, in milliseconds.
moments() { awk 'BEGIN { for (i = 0; i < 20; ++i) printf "%d\n", i * 1500 / 19 }'; }

run_signals() {
    [ "$withJack" = jack ] && start_jack
    local signal moment home sent
    for signal in TERM INT; do
        for moment in $(moments); do
            new_home
            home=$newHome
            launch "$home"
            sent=$(($(now) + moment))
            while [ "$(now)" -lt "$sent" ]; do
                sleep 0.005
            done
            quit_with "$signal" "$home"
            expect_files_written "$home"
            rm -rf "$home"
        done
        echo "SIG$signal at 20 moments from 0 to 1.5 s${withJack:+ on JACK}: every run quit with status 0, files whole"
    done
}

# A preset library of a million favourites takes seconds to read: the window paints first, and a quit while the read
# is under way ends with status 0, its files written.
run_large_library() {
    local home data
    new_home
    home=$newHome
    data=$(dataOf "$home")
    mkdir -p "$data/Presets"
    awk 'BEGIN {
        print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quellafonic.Trommix3_PresetLibrary>\n<Favorite>"
        for (i = 0; i < 1000000; ++i) printf "<F>UUser Preset %d</F>\n", i
        print "</Favorite>\n<Smart/>\n<Packs/>\n</Quellafonic.Trommix3_PresetLibrary>"
    }' >"$data/Presets/library.gxx"

    # A quit racing the end of the read does not always meet it: three starts make one that does all but certain.
    local run
    for run in 1 2 3; do
        launch "$home"
        wait_for_window "$home"
        quit_with TERM "$home"
        expect_files_written "$home"
    done
    [ "$(grep -c '<F>' "$data/Presets/library.gxx")" -eq 1000000 ] || fail "the large library lost entries"
    echo "a million favourites: the window painted, and three quits during the read ended with status 0"
}

case "$mode" in
    jack) run_with_jack ;;
    signals) run_signals ;;
    *)
        run_once TERM
        run_once INT
        for kind in pipe folder nesting; do
            run_damaged "$kind"
        done
        run_sample_away
        run_sample_drive_hung
        run_hung_drive
        run_held_teardown
        run_close_button_hung writes
        run_close_button_hung teardown
        run_close_button_coming_to_front
        run_large_library
        ;;
esac
