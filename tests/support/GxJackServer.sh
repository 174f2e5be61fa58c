# Sourced by the scripts that need a JACK server of their own (bash).
#
# JACK keeps its servers in a machine-wide table of eight entries. An entry is only reclaimed when a server of the
# same name starts again, so a server that was killed outright (a test's timeout, a CI job cancelled) leaves its entry
# behind for good. Naming each server after its script's process number filled the table after eight such kills and
# then no server could start at all until the machine was rebooted. The servers started here take their names from a
# small fixed set instead: a stale entry is reclaimed by the next server of that name, and scripts running side by
# side each take the first name nobody answers on.

gx_jack_names=(gxtest-0 gxtest-1 gxtest-2 gxtest-3 gxtest-4 gxtest-5)

# gx_start_jackd LOG [jackd driver options...]: starts `jackd --no-realtime --timeout 20000 -d dummy OPTIONS` under the
# first free name, exports JACK_DEFAULT_SERVER and sets gx_jack_pid. Returns 1 (with the log's text on standard
# output) when no name could be used within 30 s for each.
gx_start_jackd() {
    local log="$1" name
    shift
    export JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
    for name in "${gx_jack_names[@]}"; do
        export JACK_DEFAULT_SERVER="$name"
        # Someone else's server answers under this name: leave it alone.
        jack_lsp >/dev/null 2>&1 && continue
        # A loaded server that cannot answer a client within its timeout (half a second by default) makes that
        # client find no JACK at all: the bound is raised to twenty seconds.
        # Line-buffered so the line that tells the name was granted reaches the log at once.
        stdbuf -oL jackd --no-realtime --timeout 20000 -d dummy "$@" >"$log" 2>&1 &
        gx_jack_pid=$!
        gx_wait_for_own_jackd "$log" && return 0
        kill "$gx_jack_pid" 2>/dev/null
        wait "$gx_jack_pid" 2>/dev/null
    done
    cat "$log"
    gx_jack_pid=""
    return 1
}

# Succeeds once the server just started answers, and fails when it ended (another script took the name first) or
# did not answer within 30 s. JACK prints that the server is starting only after the name was granted, so an answer
# counts only after that line: before it, the answer may come from the other script's server of that name.
gx_wait_for_own_jackd() {
    local log="$1"
    for _ in $(seq 300); do
        kill -0 "$gx_jack_pid" 2>/dev/null || return 1
        grep -q "server starting" "$log" && jack_lsp >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# Ends the server started by gx_start_jackd with SIGTERM, so it takes its entry out of JACK's table.
gx_stop_jackd() {
    [ -n "${gx_jack_pid:-}" ] || return 0
    kill "$gx_jack_pid" 2>/dev/null
    wait "$gx_jack_pid" 2>/dev/null
    gx_jack_pid=""
}
