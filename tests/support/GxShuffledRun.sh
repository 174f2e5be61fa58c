#!/usr/bin/env bash
# Runs a test program whole, in one process, with its tests in shuffled order: a test that depends on what ran before
# it in the same process fails here, where CTest's run of each test in a process of its own cannot show it.
# The seed changes once a day, so that over time many orders are tried; GX_TEST_SEED repeats a given one.
# Usage: GxShuffledRun.sh <test program> [options for it]
set -euo pipefail

program="$1"
shift

# Google Test takes seeds from 1 to 99999 (0 would pick one from the clock, unprinted).
seed="${GX_TEST_SEED:-$(($(date -u +%s) / 86400 % 99999 + 1))}"
if ! [[ "$seed" =~ ^[1-9][0-9]{0,4}$ ]]; then
    echo "GX_TEST_SEED must be a whole number from 1 to 99999, not '$seed'" >&2
    exit 2
fi
echo "Shuffled with seed $seed. To repeat this order: $program --gtest_shuffle --gtest_random_seed=$seed"
echo "(GX_TEST_SEED=$seed repeats it under CTest)"

exec "$program" --gtest_shuffle --gtest_random_seed="$seed" "$@"
