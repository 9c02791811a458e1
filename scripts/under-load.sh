#!/usr/bin/env bash
# Runs a command several times with one busy loop per usable core beside it, to find tests that count
# on timing before a busy CI machine does. Prints each run's outcome and wall-clock time and exits
# non-zero when any run failed. The loops run at the command's own priority, so they really compete.
#   scripts/under-load.sh [--runs N] [--log DIR] -- command [args…]
# To try a smaller busy machine, pin it: `taskset -c 0-4 scripts/under-load.sh …` (five cores, five loops).
set -euo pipefail

runs=1
log_dir=
while [[ $# -gt 0 ]]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --log) log_dir=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "under-load: unknown option $1" >&2; exit 2 ;;
  esac
done
if [[ $# -eq 0 || ! "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/under-load.sh [--runs N] [--log DIR] -- command [args…]" >&2
  exit 2
fi
[[ -n "$log_dir" ]] && mkdir -p "$log_dir"

loops=()
stop_loops() {
  [[ ${#loops[@]} -gt 0 ]] && kill "${loops[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop_loops EXIT
# nproc counts the cores this process may use, so a pinned run gets a loop per pinned core.
for _ in $(seq "$(nproc)"); do
  (while :; do :; done) &
  loops+=($!)
done

failed=0
for run in $(seq "$runs"); do
  started=$(date +%s)
  status=0
  if [[ -n "$log_dir" ]]; then
    "$@" >"$log_dir/run-$run.log" 2>&1 || status=$?
  else
    "$@" || status=$?
  fi
  elapsed=$(($(date +%s) - started))
  load=$(cut -d' ' -f1 /proc/loadavg)
  if [[ $status -eq 0 ]]; then
    echo "under-load: run $run/$runs passed in ${elapsed} s (load $load)"
  else
    echo "under-load: run $run/$runs FAILED (exit $status) in ${elapsed} s (load $load)${log_dir:+, log $log_dir/run-$run.log}"
    failed=$((failed + 1))
  fi
done
echo "under-load: $failed of $runs runs failed"
[[ $failed -eq 0 ]]
