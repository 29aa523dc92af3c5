#!/usr/bin/env bash
# Builds the libFuzzer targets (preset `fuzz`: clang, ASan, UBSan) and runs each
# for a bounded time on a scratch copy of its seed corpus; the Base64 target
# runs once per Base64 kernel this CPU can run (base64-portable, base64-avx2),
# forced through MERIDEL_FUZZ_BASE64_KERNEL. Any crash, leak, timeout,
# out-of-memory or failed check fails the script.
#
#   .ci/fuzz.sh [seconds-per-target]        (default 60)
#
# Environment:
#   MERIDEL_FUZZ_BUILD_DIR  build directory (default build/fuzz)
#   MERIDEL_FUZZ_JOBS       targets run at once (default 6)
#   MERIDEL_FUZZ_OUT        where logs, the grown corpora and any failing input
#                           are kept (default: a temporary folder)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="${MERIDEL_FUZZ_BUILD_DIR:-$root/build/fuzz}"
jobs="${MERIDEL_FUZZ_JOBS:-6}"
out="${MERIDEL_FUZZ_OUT:-$(mktemp -d "${TMPDIR:-/tmp}/meridel-fuzz.XXXXXX")}"
mkdir -p "$out"

targets=(base64 iostream record_node_id record_sheet_metal record_selvane record_notification)

cmake -S "$root" -B "$build" --preset fuzz -DMERIDEL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target $(printf 'meridel_fuzz_%s ' "${targets[@]}")

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The runs: one per target, the Base64 target once per kernel it can force
# here (it exits with 2 at once for a kernel the CPU lacks).
runs=()
for t in "${targets[@]}"; do
  if [[ $t == base64 ]]; then
    for kernel in portable avx2; do
      if MERIDEL_FUZZ_BASE64_KERNEL=$kernel "$build/fuzz/meridel_fuzz_$t" -runs=0 >/dev/null 2>&1; then
        runs+=("$t-$kernel")
      else
        echo "base64: no run for the $kernel kernel, which this CPU cannot run"
      fi
    done
  else
    runs+=("$t")
  fi
done

# A run's target, and the environment it runs in (the forced Base64 kernel).
target_of() { echo "${1%-*}"; }
run_env() {
  if [[ $1 == base64-* ]]; then echo "MERIDEL_FUZZ_BASE64_KERNEL=${1#base64-}"; fi
}

# Inputs that once failed must pass before anything new is looked for.
for r in "${runs[@]}"; do
  t="$(target_of "$r")"
  dir="$root/fuzz/regressions/$t"
  if [[ -d $dir ]] && compgen -G "$dir/*" >/dev/null; then
    echo "replaying fuzz/regressions/$t ($r)"
    # shellcheck disable=SC2046 # run_env gives one word or none
    env $(run_env "$r") "$build/fuzz/meridel_fuzz_$t" -timeout=10 -rss_limit_mb=2048 "$dir"/* >"$out/$r.replay.log" 2>&1 || {
      echo "FAIL: a committed regression input of $t fails again ($r); see $out/$r.replay.log" >&2
      tail -n 40 "$out/$r.replay.log" >&2
      exit 1
    }
  fi
done

run_target() {
  local r="$1"
  local t
  t="$(target_of "$r")"
  local corpus="$out/corpus/$r"
  mkdir -p "$corpus" "$out/artifacts"
  cp "$root/fuzz/corpus/$t"/* "$corpus"/
  # shellcheck disable=SC2046 # run_env gives one word or none
  env $(run_env "$r") "$build/fuzz/meridel_fuzz_$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="$root/fuzz/dict/$t.dict" -print_final_stats=1 \
    -artifact_prefix="$out/artifacts/$r-" \
    "$corpus" >"$out/$r.log" 2>&1
}

echo "fuzzing ${#runs[@]} runs of ${#targets[@]} targets for ${seconds}s each, $jobs at a time; output in $out"
declare -A pid_of=()
status=0
running=0
for r in "${runs[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$r" &
  pid_of[$r]=$!
  running=$((running + 1))
done

for r in "${runs[@]}"; do
  if wait "${pid_of[$r]}"; then
    execs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$r.log" | grep -o '[0-9]*$' || echo '?')"
    printf '  %-22s ok    %s executions\n' "$r" "$execs"
  else
    printf '  %-22s FAIL  see %s\n' "$r" "$out/$r.log"
    tail -n 40 "$out/$r.log" >&2
    status=1
  fi
done

if ((status != 0)); then
  echo "fuzzing found a failure; inputs are in $out/artifacts (commit them under fuzz/regressions/<target>/)" >&2
  ls -l "$out/artifacts" >&2 || true
fi
exit "$status"
