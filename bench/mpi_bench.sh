#!/usr/bin/env bash
# Runs mpi_count_bench for P ranks x T threads with P x T = the cores, against
# one process on all cores, on each case given as "file k n delta_t", then
# times whole jobs as a user runs them: evtmotif on all cores against
# evtmotif_mpi on P ranks x T threads, from the start of mpirun to its end
# (loading, counting and writing the files included):
#
#   bench/mpi_bench.sh build/bench/mpi_count_bench "data.tsv 3 3 20" "other.tsv.gz 5 4 60"
#
# The programs are taken from the build folder of the bench (build/apps). Ranks
# are not bound to cores (a machine shared with other work would leave a bound
# rank waiting for its busy cores). Extra mpirun options (--allow-run-as-root,
# --oversubscribe, a hostfile) come from MPIRUN_OPTIONS; JOB_REPEAT says how
# many times each whole job runs (the fastest is shown). Beside each whole job
# is the time of a job of as many ranks that only starts MPI and ends it
# (evtmotif_mpi --version), and the whole job's ratio without that time.
set -euo pipefail
bench=$1
shift
apps=$(cd "$(dirname "$bench")/../apps" && pwd)
cores=$(nproc)
repeat=${JOB_REPEAT:-3}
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

# The fastest of `repeat` runs of a command, in seconds.
fastest() {
  local best=""
  for _ in $(seq "$repeat"); do
    local start end seconds
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1
    end=$(date +%s.%N)
    seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v s="$seconds" -v b="$best" 'BEGIN { exit !(s < b) }'; then best=$seconds; fi
  done
  echo "$best"
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for case in "$@"; do
  read -r file k n delta <<< "$case"
  one=$(fastest "$apps/evtmotif" "$file" "$k" "$n" "$delta" "$scratch/one" -q -p "$cores")
  printf '%-28s k%s n%s d%-6s whole job  evtmotif  1 x %-3s %8.2f s\n' "$(basename "$file")" "$k" "$n" "$delta" \
    "$cores" "$one"
  for ranks in 3 5; do
    (( cores % ranks == 0 )) || continue
    threads=$(( cores / ranks ))
    job=$(fastest mpirun "${mpirun_options[@]}" -np "$ranks" --bind-to none "$apps/evtmotif_mpi" "$file" "$k" "$n" \
      "$delta" "$scratch/mpi" -q -p "$threads")
    cmp -s "$scratch/one_dcounts_${k}_${n}_${delta}.txt" "$scratch/mpi_dcounts_${k}_${n}_${delta}.txt" ||
      echo "  the counts of evtmotif_mpi differ from evtmotif's"
    printf '%-28s k%s n%s d%-6s whole job  mpi  %3s x %-3s %8.2f s  %.2f of one process\n' "$(basename "$file")" \
      "$k" "$n" "$delta" "$ranks" "$threads" "$job" "$(awk -v a="$one" -v b="$job" 'BEGIN { print a / b }')"
    # What any job of as many ranks pays to start and end: mpirun, MPI_Init, MPI_Finalize.
    empty=$(fastest mpirun "${mpirun_options[@]}" -np "$ranks" --bind-to none "$apps/evtmotif_mpi" --version)
    printf '%-28s k%s n%s d%-6s            mpi  %3s x %-3s %8.2f s  start-up and end alone (--version); the rest %.2f of one process\n' \
      "$(basename "$file")" "$k" "$n" "$delta" "$ranks" "$threads" "$empty" \
      "$(awk -v a="$one" -v b="$job" -v e="$empty" 'BEGIN { print a / (b - e) }')"
  done
done
