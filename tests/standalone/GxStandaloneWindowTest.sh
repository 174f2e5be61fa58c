#!/usr/bin/env bash
# Drives the program's window as a user would, under a virtual display without a window manager, each case on a
# fresh home: the window's title and size, a click on a step cell reaching the saved state, the collapse button (also
# in the screen's corner), and the keyboard (undo, redo and the space bar).
# Positions are in the editor's own pixels at 1024x768; the helpers add the window frame.
set -u
source "$(dirname "$0")/../support/GxProcessDiagnostics.sh"
program="$1"

# JUCE's own title bar is 26 pixels high and the window has a 1-pixel border all round; the editor fills the rest.
frameLeft=1
frameTop=27
frameWidth=2
frameHeight=28

home="" pid="" window=""

# To stderr: a case run inside $(...) hands its result on stdout.
fail() {
    {
        echo "FAIL: $*"
        [ -n "$home" ] && [ -f "$home/out.log" ] && tail -20 "$home/out.log"
        [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && gx_dump_threads "$pid"
        # GX_TEST_SHOTS names a folder that keeps a picture of the screen as the failure left it.
        [ -n "${GX_TEST_SHOTS:-}" ] && import -window root "$GX_TEST_SHOTS/window-test-$$.png" 2>/dev/null
    } >&2
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$home" ] && rm -rf "$home"
    exit 1
}

data() { echo "$home/.config/Quellafonic/Trommix 3"; }

# Starts the program on a fresh home (or, given "again", on the home of the run before) and waits for its window to
# be painted: a click before that can be lost.
start() {
    [ "${1:-}" = again ] || home=$(mktemp -d)
    # A runtime folder of its own: the program takes the note a quit leaves there, and the user's is not the test's.
    mkdir -p -m 700 "$home/run"
    GX_REPORT_FIRST_PAINT=1 HOME="$home" XDG_CONFIG_HOME='' XDG_DATA_HOME='' XDG_RUNTIME_DIR="$home/run" "$program" \
        >"$home/out.log" 2>&1 &
    pid=$!
    for _ in $(seq 600); do
        grep -q '^first paint at' "$home/out.log" && break
        kill -0 "$pid" 2>/dev/null || fail "program ended at start"
        sleep 0.1
    done
    grep -q '^first paint at' "$home/out.log" || fail "the window was never painted"
    # The search fails now and then when another window of the program goes while it looks at it.
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name '^Trommix 3$' 2>/dev/null | head -1)
        [ -n "$window" ] && return 0
        sleep 0.1
    done
    fail "no window titled \"Trommix 3\""
}

# Quits by SIGTERM and expects status 0; the home stays until the next start, for the case to read its files.
quit() {
    kill -TERM "$pid"
    local status=0
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "no quit on SIGTERM"
    wait "$pid" || status=$?
    pid=""
    [ "$status" -eq 0 ] || fail "exit status $status"
}

cleanup() {
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    [ -n "$home" ] && rm -rf "$home"
}
trap cleanup EXIT

# The framework reads its X connection only when data arriving there wakes it: an event that one of its own round
# trips (a timer asking where the pointer is) took into the queue meanwhile waits there for the next event, and a
# click's release or a resize can then sit unseen for as long as nothing else happens. Every wait below moves the
# pointer by a pixel on an empty spot of the editor, as a user's hand would, so that a next event always comes.
wake() {
    xdotool mousemove --window "$window" $((frameLeft + 500 + RANDOM % 2)) $((frameTop + 200)) 2>/dev/null
}

# The editor's size, "WIDTHxHEIGHT".
client_size() {
    local width height
    width=$(xwininfo -id "$window" | awk '/^ *Width:/ { print $2 }')
    height=$(xwininfo -id "$window" | awk '/^ *Height:/ { print $2 }')
    echo "$((width - frameWidth))x$((height - frameHeight))"
}

# Waits up to 20 seconds for the editor to reach a size (a collapse is animated).
expect_client_size() {
    for _ in $(seq 200); do
        [ "$(client_size)" = "$1" ] && return 0
        wake
        sleep 0.1
    done
    fail "editor is $(client_size), not $1"
}

# Clicks at a point of the editor.
click() {
    xdotool mousemove --window "$window" $((frameLeft + $1)) $((frameTop + $2)) click 1 || fail "no click at $1,$2"
}

# Presses keys ("ctrl+z") with the pointer on an empty spot of the editor: without a window manager the keyboard
# goes to the window under the pointer, and no control it would otherwise rest on shows a hover look.
key() {
    xdotool mousemove --window "$window" $((frameLeft + 500)) $((frameTop + 200)) key "$1" || fail "no key $1"
}

# A checksum of the pixels of an area of the editor: "WIDTH HEIGHT LEFT TOP" in the editor's pixels.
area_pixels() {
    import -silent -window "$window" -crop "$1x$2+$((frameLeft + $3))+$((frameTop + $4))" +repage rgb:- | md5sum
}

# Waits up to 20 seconds for an area to show (=) or no longer show (!=) the pixels of a checksum.
expect_area() {
    local op="$1" sum="$2" message="$3"
    shift 3
    for _ in $(seq 200); do
        [ "$(area_pixels "$@")" "$op" "$sum" ] && return 0
        wake
        sleep 0.1
    done
    fail "$message"
}

# Waits up to 20 seconds for a file.
expect_file() {
    for _ in $(seq 200); do
        [ -s "$1" ] && return 0
        wake
        sleep 0.1
    done
    fail "no file $1"
}

# The eight <Pattern> texts of a preset file, one a line.
patterns() { grep -o '<Pattern>[^<]*</Pattern>' "$1"; }

#==============================================================================
case_window_title_and_size() {
    start
    expect_client_size 1024x768
    quit
    echo "window: \"Trommix 3\" with a 1024x768 editor"
}

# A quick preset ("+" in the first slot of the bar saves at once) records the state: one run clicks the first step
# of track 1 before saving, the other does not.
saved_patterns_after() {
    start
    expect_client_size 1024x768
    "$1"
    click 174 736
    expect_file "$(data)/Presets/User/Preset 1.gxp"
    quit
    patterns "$(data)/Presets/User/Preset 1.gxp"
    rm -rf "$home"
    home=""
}

no_click() { :; }
click_first_step() { click 90 324; }

case_step_click_reaches_saved_state() {
    local before after
    before=$(saved_patterns_after no_click) || exit 1
    after=$(saved_patterns_after click_first_step) || exit 1

    [ "$(wc -l <<<"$before")" -eq 8 ] || fail "the preset holds no eight patterns"
    # The pattern blob starts "112." (16 steps of 7 bytes); its next character holds the low bits of step 1's
    # on/off byte: "." for off, "A" for on.
    # A first start opens on the factory groove, whose kick is on step 1: the click switches it off.
    [ "$(head -1 <<<"$before" | cut -c 14)" = "A" ] || fail "the groove's track 1 does not start with step 1 on"
    [ "$(head -1 <<<"$after" | cut -c 14)" = "." ] || fail "the click did not switch step 1 off"
    [ "$(tail -7 <<<"$before")" = "$(tail -7 <<<"$after")" ] || fail "the click changed another track"
    echo "step click: step 1 of track 1 off in the saved state, nothing else changed"
}

# The pattern on screen survives a quit: the groove's first kick, clicked off before it, is off after the next start.
# The first step cell of track 1, 20 pixels square around its centre.
firstStep=(20 20 80 314)

case_step_click_survives_a_quit() {
    start
    expect_client_size 1024x768
    local on
    on=$(area_pixels "${firstStep[@]}")
    click_first_step
    # Quit only once the window shows the step off: a signal may otherwise overtake the click.
    expect_area != "$on" "the step did not go dark" "${firstStep[@]}"
    quit
    start again
    click 174 736
    expect_file "$(data)/Presets/User/Preset 1.gxp"
    quit
    # Step 1's on/off byte as in case_step_click_reaches_saved_state.
    [ "$(patterns "$(data)/Presets/User/Preset 1.gxp" | head -1 | cut -c 14)" = "." ] ||
        fail "the clicked step was lost at the quit"
    rm -rf "$home"
    home=""
    echo "quit and start: the clicked step is still on"
}

# A window manager may resize the window to any shape: the editor goes back to the largest 4:3 size inside it.
case_window_manager_resize_keeps_four_to_three() {
    start
    expect_client_size 1024x768
    xdotool windowsize "$window" 1000 640 || fail "no resize"
    expect_client_size 816x612
    quit
    echo "resize to 1000x640: the editor keeps 4:3 at 816x612"
}

# The header's collapse square: 24 pixels at (960, 16) of the 1014x56 header, which starts at x 5 (1024x768); the
# header scales with the editor, so at 820x615 the square's centre lies at the same fractions.
case_collapse_and_restore() {
    start
    expect_client_size 1024x768
    click $((5 + 960 + 12)) $((16 + 12))
    expect_client_size 820x615
    click $(((5 + 960 + 12) * 820 / 1024)) $(((16 + 12) * 615 / 768))
    expect_client_size 1024x768
    quit
    echo "collapse: 1024x768 to 820x615 and back"
}

# The window's place on the screen and its outer size, "LEFT TOP WIDTH HEIGHT".
window_geometry() {
    xwininfo -id "$window" | awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        /^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print x, y, w, h }'
}

# The window grows from its top left corner: grown back from a collapse with its bottom right corner on the screen's,
# it moves up and to the left so that all of it stays on the screen.
case_growing_in_the_corner_stays_on_screen() {
    start
    expect_client_size 1024x768
    click $((5 + 960 + 12)) $((16 + 12))
    expect_client_size 820x615
    local screenWidth screenHeight left top width height
    read -r screenWidth screenHeight < <(xdotool getdisplaygeometry)
    left=$((screenWidth - 820 - frameWidth))
    top=$((screenHeight - 615 - frameHeight))
    xdotool windowmove "$window" "$left" "$top" || fail "no move"
    for _ in $(seq 200); do
        [ "$(window_geometry | cut -d' ' -f1-2)" = "$left $top" ] && break
        sleep 0.1
    done
    [ "$(window_geometry | cut -d' ' -f1-2)" = "$left $top" ] || fail "the window is at $(window_geometry)"
    click $(((5 + 960 + 12) * 820 / 1024)) $(((16 + 12) * 615 / 768))
    expect_client_size 1024x768
    read -r left top width height < <(window_geometry)
    [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ $((left + width)) -le "$screenWidth" ] &&
        [ $((top + height)) -le "$screenHeight" ] ||
        fail "grown to ${width}x${height} at $left,$top, past the ${screenWidth}x${screenHeight} screen"
    quit
    echo "collapse undone in the bottom right corner: the window moved to $left,$top and stays on the screen"
}

# The play button of the header, 26 pixels square around its centre at (251, 28).
playButton=(26 26 238 15)

# The keyboard, in one run: Ctrl+Z and Ctrl+Shift+Z after a step click, each followed by a quick-preset save ("+"
# of slots 1 and 2) that records the state it left; then the space bar twice, seen on the play button, whose picture
# follows the transport (play while stopped, stop while playing).
case_keyboard_undo_redo_and_space_bar() {
    start
    expect_client_size 1024x768
    local presets undone redone stopped
    presets="$(data)/Presets/User"

    click_first_step
    key ctrl+z
    click 174 736
    expect_file "$presets/Preset 1.gxp"
    key ctrl+shift+z
    click 219 736
    expect_file "$presets/Preset 2.gxp"
    undone=$(patterns "$presets/Preset 1.gxp")
    redone=$(patterns "$presets/Preset 2.gxp")
    # Step 1's on/off byte as in case_step_click_reaches_saved_state.
    [ "$(head -1 <<<"$undone" | cut -c 14)" = "A" ] || fail "Ctrl+Z did not undo the step click"
    [ "$(head -1 <<<"$redone" | cut -c 14)" = "." ] || fail "Ctrl+Shift+Z did not redo the step click"
    [ "$(tail -7 <<<"$undone")" = "$(tail -7 <<<"$redone")" ] || fail "undo or redo changed another track"

    stopped=$(area_pixels "${playButton[@]}")
    key space
    expect_area != "$stopped" "the space bar did not start the transport" "${playButton[@]}"
    key space
    expect_area = "$stopped" "the space bar did not stop the transport" "${playButton[@]}"
    quit
    echo "keyboard: Ctrl+Z undid the step click, Ctrl+Shift+Z redid it; the space bar started and stopped the transport"
}

# Cases may be named after the program, for a run of a few; all run without.
shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(window_title_and_size step_click_reaches_saved_state step_click_survives_a_quit
    window_manager_resize_keeps_four_to_three collapse_and_restore growing_in_the_corner_stays_on_screen
    keyboard_undo_redo_and_space_bar)
for name in "${cases[@]}"; do
    "case_$name"
done
