#!/usr/bin/env bash
# Times whole runs of evtmotif as a user runs them (loading, counting and
# writing the files), on one thread and on all cores, against the machine's
# own figure: as many one-thread runs at once as there are cores. For each
# case "file k n delta_t":
#
#   bench/whole_run_bench.sh build/apps/evtmotif "data.tsv 3 3 20" "other.tsv.gz 5 4 60"
#
# Columns: the fastest of RUN_REPEAT runs (default 3) on 1 and on all cores;
# eff, the speed-up over the cores; util, CPU time / (cores x wall); cpu x,
# CPU time on all cores against one thread's; machine, one run alone against
# the mean of the runs at once (the fastest of RUN_REPEAT rounds); ratio, eff
# against machine (the goal is 0.9); peak memory (maximum resident set) of each.
set -euo pipefail
evtmotif=$1
shift
cores=$(nproc)
repeat=${RUN_REPEAT:-3}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# "wall cpu maxKiB" of the fastest of `repeat` runs of evtmotif with `threads`.
fastest() {
  local threads=$1 best="" line start end
  shift
  for _ in $(seq "$repeat"); do
    # Wall time to the millisecond (time(1) gives hundredths), CPU time and memory from time(1).
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S %M' -o "$scratch/time" "$evtmotif" "$@" "$scratch/out" -q -p "$threads" > /dev/null 2>&1
    end=$(date +%s.%N)
    line=$(awk -v a="$start" -v b="$end" '{ printf "%.3f %.2f %s", b - a, $1 + $2, $3 }' "$scratch/time")
    if [ -z "$best" ] || awk -v s="${line%% *}" -v b="${best%% *}" 'BEGIN { exit !(s < b) }'; then best=$line; fi
  done
  echo "$best"
}

printf '%-34s %8s %8s %5s %5s %5s %7s %5s %9s %9s\n' case "1 thr s" "$cores thr s" eff util "cpu x" machine ratio "MiB 1" "MiB $cores"
for case in "$@"; do
  read -r file k n delta <<< "$case"
  read -r wall1 cpu1 mem1 <<< "$(fastest 1 "$file" "$k" "$n" "$delta")"
  read -r wallN cpuN memN <<< "$(fastest "$cores" "$file" "$k" "$n" "$delta")"
  # The machine's own figure: `cores` one-thread runs started at once, their
  # mean time; the fastest of `repeat` such rounds, as for the runs above.
  atOnce=""
  for _ in $(seq "$repeat"); do
    for run in $(seq "$cores"); do
      (
        start=$(date +%s.%N)
        "$evtmotif" "$file" "$k" "$n" "$delta" "$scratch/run_$run" -q -p 1 > /dev/null 2>&1
        end=$(date +%s.%N)
        awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }' > "$scratch/seconds_$run"
      ) &
    done
    wait
    round=$(cat "$scratch"/seconds_* | awk '{ s += $1 } END { printf "%.3f", s / NR }')
    rm -f "$scratch"/seconds_* "$scratch"/run_*
    if [ -z "$atOnce" ] || awk -v r="$round" -v b="$atOnce" 'BEGIN { exit !(r < b) }'; then atOnce=$round; fi
  done
  awk -v c="$(basename "$file") k$k n$n d$delta" -v w1="$wall1" -v c1="$cpu1" -v m1="$mem1" -v wn="$wallN" \
    -v cn="$cpuN" -v mn="$memN" -v t="$cores" -v a="$atOnce" 'BEGIN {
      eff = w1 / (t * wn); machine = w1 / a
      printf "%-34s %8.3f %8.3f %5.2f %5.2f %5.2f %7.2f %5.2f %9.1f %9.1f\n", c, w1, wn, eff, cn / (t * wn), cn / c1,
        machine, eff / machine, m1 / 1024, mn / 1024 }'
done
