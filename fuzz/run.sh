#!/usr/bin/env bash
# Builds the fuzz targets and runs each of them for a fixed time.
#
#   fuzz/run.sh [-j JOBS] [-k] BUILD_DIR [SECONDS]
#
# BUILD_DIR is configured with clang++ (-DEVTMOTIF_BUILD_FUZZ=ON) when it has no
# CMake cache yet. Each target first runs once over every input in
# fuzz/regressions/<target>/, then fuzzes for SECONDS (default 20) from a copy
# of fuzz/corpus/<target>/ (the seed corpus in the tree is never written).
# Up to JOBS targets run at once (default 1). -k keeps the work directory
# (grown corpora, logs, crash inputs) even when nothing was found.
#
# Prints one line per target; on a finding it prints the end of the target's
# log, keeps the work directory and exits non-zero.

set -u

jobs=1
keep=0
while getopts "j:k" option; do
  case "$option" in
    j) jobs="$OPTARG" ;;
    k) keep=1 ;;
    *) echo "usage: $0 [-j JOBS] [-k] BUILD_DIR [SECONDS]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 [-j JOBS] [-k] BUILD_DIR [SECONDS]" >&2
  exit 2
fi
build_dir="$1"
seconds="${2:-20}"
case "$seconds" in ''|*[!0-9]*) echo "SECONDS must be a whole number" >&2; exit 2 ;; esac
case "$jobs" in ''|*[!0-9]*|0) echo "JOBS must be a positive number" >&2; exit 2 ;; esac

fuzz_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="$(dirname "$fuzz_dir")"

# target:max_len[:extra libFuzzer flags]
targets=(
  "fuzz_event_list:2048"
  "fuzz_series:2048"
  "fuzz_lite_event_list:1024"
  "fuzz_lite_series:1024"
  "fuzz_orbit_list:1024:-close_fd_mask=2"
  "fuzz_vector_file:1024"
  "fuzz_count:256"
  "fuzz_report_counts:2048"
  "fuzz_report_significance:2048"
  "fuzz_graphlet_code:512"
)

work="$(mktemp -d "${TMPDIR:-/tmp}/evtmotif-fuzz-run.XXXXXX")" || exit 1

# Build.
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  if ! CXX="${CXX:-clang++}" cmake -S "$source_dir" -B "$build_dir" -DEVTMOTIF_BUILD_FUZZ=ON \
      -DEVTMOTIF_BUILD_TESTS=OFF -DEVTMOTIF_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      >"$work/configure.log" 2>&1; then
    echo "fuzz: configuring $build_dir failed:"; tail -n 30 "$work/configure.log"
    exit 1
  fi
fi
if ! cmake --build "$build_dir" --target fuzz_all -j "$(( ($(nproc 2>/dev/null || echo 2) + 1) / 2 ))" \
    >"$work/build.log" 2>&1; then
  echo "fuzz: building the fuzz targets in $build_dir failed:"; tail -n 40 "$work/build.log"
  exit 1
fi

# Runs one target: its regression inputs, then SECONDS of fuzzing. Writes its
# one-line summary to $work/<target>/summary and returns non-zero on a finding.
run_target() {
  local name="$1" max_len="$2" extra="$3"
  local binary="$build_dir/fuzz/$name"
  local dir="$work/$name"
  mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/tmp"
  if [ -d "$fuzz_dir/corpus/$name" ]; then cp -R "$fuzz_dir/corpus/$name/." "$dir/corpus/"; fi

  local regressions=()
  if [ -d "$fuzz_dir/regressions/$name" ]; then
    while IFS= read -r -d '' input; do regressions+=("$input"); done \
      < <(find "$fuzz_dir/regressions/$name" -type f ! -name 'README*' -print0 | sort -z)
  fi
  if [ ${#regressions[@]} -gt 0 ]; then
    # shellcheck disable=SC2086
    if ! TMPDIR="$dir/tmp" "$binary" $extra -timeout=10 "${regressions[@]}" >"$dir/regressions.log" 2>&1; then
      echo "$name: FAILED on a regression input (log: $dir/regressions.log)" >"$dir/summary"
      return 1
    fi
  fi

  local status=0
  # shellcheck disable=SC2086
  TMPDIR="$dir/tmp" "$binary" $extra -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$dir/corpus" >"$dir/fuzz.log" 2>&1 || status=$?
  local execs cov
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/fuzz.log" | tail -n 1)"
  cov="$(grep -o 'cov: [0-9]*' "$dir/fuzz.log" | tail -n 1 | sed 's/cov: //')"
  local found
  found="$(find "$dir/artifacts" -type f | head -n 1)"
  if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    echo "$name: FINDING (exit $status) after ${execs:-?} runs; input: ${found:-none}; log: $dir/fuzz.log" >"$dir/summary"
    return 1
  fi
  echo "$name: ok, ${execs:-?} runs, cov ${cov:-?}, ${#regressions[@]} regression inputs, corpus $(find "$dir/corpus" -type f | wc -l) files" >"$dir/summary"
  return 0
}

failed=0
pids=()
names=()
for entry in "${targets[@]}"; do
  IFS=: read -r name max_len extra <<<"$entry"
  run_target "$name" "$max_len" "${extra:-}" &
  pids+=($!)
  names+=("$name")
  # Keep at most $jobs targets running.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then failed=1; fi
  cat "$work/${names[$i]}/summary" 2>/dev/null || { echo "${names[$i]}: no result"; failed=1; }
done

if [ "$failed" -ne 0 ]; then
  for name in "${names[@]}"; do
    if ! grep -q ': ok,' "$work/$name/summary" 2>/dev/null; then
      echo "---- $name (end of log)"
      tail -n 40 "$work/$name/fuzz.log" 2>/dev/null || tail -n 40 "$work/$name/regressions.log" 2>/dev/null
    fi
  done
  echo "fuzz: findings; work directory kept: $work"
  exit 1
fi
if [ "$keep" -eq 1 ]; then
  echo "fuzz: work directory kept: $work"
else
  rm -rf "$work"
fi
echo "fuzz: no findings"
