#!/usr/bin/env bash
# Runs mpi_count_bench for P ranks x T threads with P x T = the cores, against
# one process on all cores, on each case given as "file k n delta_t":
#
#   bench/mpi_bench.sh build/bench/mpi_count_bench "data.tsv 3 3 20" "other.tsv 5 4 60"
#
# Ranks are not bound to cores (a machine shared with other work would leave a
# bound rank waiting for its busy cores). Extra mpirun options
# (--allow-run-as-root, --oversubscribe, a hostfile) come from MPIRUN_OPTIONS.
set -euo pipefail
bench=$1
shift
cores=$(nproc)
# shellcheck disable=SC2206
mpirun_options=(${MPIRUN_OPTIONS:-})
for case in "$@"; do
  # shellcheck disable=SC2086
  mpirun "${mpirun_options[@]}" -np 1 --bind-to none "$bench" --single --threads "$cores" $case
  for ranks in 1 3 5 "$cores"; do
    (( cores % ranks == 0 )) || continue
    threads=$(( cores / ranks ))
    modes=("" --whole)
    (( ranks > 1 )) || modes=("")
    for mode in "${modes[@]}"; do
      # shellcheck disable=SC2086
      mpirun "${mpirun_options[@]}" -np "$ranks" --bind-to none "$bench" --threads "$threads" $mode $case
    done
  done
done
