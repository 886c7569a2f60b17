#!/usr/bin/env bash
# A long fuzzing campaign: fuzz.sh MINUTES [TARGET...]
#
# Builds the fuzz targets (clang, libFuzzer, ASan+UBSan) in build-fuzz/ and
# runs every target (or the ones named) for MINUTES minutes at the same
# time, at the lowest priority, so the campaign takes only idle CPU.
#
# New corpus entries are kept in fuzz/campaign/TARGET/ (not in git): the next
# campaign starts from them. The test command's short runs do not read them,
# so its inputs stay small and fixed. A crash leaves its input in
# fuzz/campaign/artifacts/TARGET/; copy it into fuzz/regressions/TARGET/ so
# that the normal suite replays it, and fix the fault.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:?usage: fuzz.sh MINUTES [TARGET...]}
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(load ini settings numbers)

scripts/build.sh fuzz

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp

# Settings files are small and every input is written and read back dozens of
# times; result file lines stand alone, so a few dozen of them find what
# thousands would.
max_len() {
  case $1 in
    settings|ini) echo 4096 ;;
    load) echo 16384 ;;
    *) echo 65536 ;;
  esac
}

seconds=$((minutes * 60))
pids=()
for t in "${targets[@]}"; do
  corpus=fuzz/campaign/$t
  artifacts=fuzz/campaign/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  # At the lowest priority on a busy machine one input can wait many seconds
  # for the CPU; libFuzzer's timeout counts that waiting, so it is generous.
  nice -n 19 build-fuzz/fuzz/fuzz_$t -max_total_time=$seconds -timeout=300 -rss_limit_mb=2048 \
    -max_len="$(max_len "$t")" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" fuzz/corpus/$t fuzz/regressions/$t > "fuzz/campaign/$t.log" 2>&1 &
  pids+=($!)
  echo "fuzz_$t: pid $!, log fuzz/campaign/$t.log, corpus $corpus"
done

failed=0
for i in "${!targets[@]}"; do
  if ! wait "${pids[$i]}"; then failed=1; fi
done

for t in "${targets[@]}"; do
  log=fuzz/campaign/$t.log
  execs=$(grep -m1 'stat::number_of_executed_units' "$log" | awk '{print $2}')
  rate=$(grep -m1 'stat::average_exec_per_sec' "$log" | awk '{print $2}')
  added=$(grep -m1 'stat::new_units_added' "$log" | awk '{print $2}')
  kept=$(find "fuzz/campaign/$t" -type f | wc -l)
  finds=$(find "fuzz/campaign/artifacts/$t" -type f | wc -l)
  echo "fuzz_$t: ${execs:-?} executions, ${rate:-?}/s, ${added:-?} new units, $kept kept, $finds finds"
done
exit $failed
