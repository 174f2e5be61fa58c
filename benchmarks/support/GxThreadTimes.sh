# Per-thread CPU times of a process, for the benchmarks that measure whole processes. Sourced, not run.

# Per thread of process $1: id, name, nanoseconds on a CPU so far and the times it was switched out (mostly its
# wake-ups).
gx_thread_times() {
    for task in /proc/"$1"/task/*; do
        printf '%s\t%s\t%s\t%s\n' "${task##*/}" "$(cat "$task/comm")" "$(awk '{ print $1 }' "$task/schedstat")" \
            "$(awk '/ctxt_switches/ { n += $2 } END { print n }' "$task/status")"
    done 2>/dev/null
}

# Prints each thread's share of one core and its switches a second between two gx_thread_times files taken
# $3 seconds apart.
gx_print_thread_times() { # before after seconds
    awk -F'\t' -v s="$3" 'NR == FNR { b[$1] = $3; w[$1] = $4; next }
        { printf "    %-8s %-20s %6.2f %7.0f\n", $1, $2, 100 * ($3 - b[$1]) / 1e9 / s, ($4 - w[$1]) / s }' "$1" "$2"
}
