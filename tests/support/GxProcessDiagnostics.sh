# Sourced by the process tests (bash): what a failing run leaves in the log so that a failure seen once, on a loaded
# machine, can be understood without running it again.

# gx_dump_threads PID: every thread's stack of a process that hangs, when gdb is there to read them.
gx_dump_threads() {
    command -v gdb >/dev/null || return 0
    echo "--- threads of process $1:"
    timeout 60 gdb -p "$1" -batch -nx -ex "set pagination off" -ex "thread apply all bt 30" 2>/dev/null \
        | grep -E '^(Thread|#)' | head -400
    echo "---"
}
