#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz (clang, ASan + UBSan) and runs each one for a bounded
# time on a copy of its seed corpus, so the committed corpus is never written to. Exits
# non-zero when any target crashes, leaks, times out or breaks a property; the input that did
# it is kept in build-fuzz/findings/.
#   fuzz/run_fuzzers.sh [SECONDS [TARGET...]]     (default: 25 s each, every target)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-25}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(http_url reply_status field_values nm_keyfile proxy_text input_validation
           icmp_reply routersim_request)
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUVO_FUZZ=ON -DQUVO_WERROR=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)"

work=$(mktemp -d /tmp/quvo-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
findings=build-fuzz/findings
mkdir -p "$findings"

# fuzz_one TARGET: runs one target on its copy of the corpus; its log is kept in $work.
fuzz_one() {
  local t=$1 extra=()
  cp -r "fuzz/corpus/$t" "$work/$t"
  # The reply searches work on up to 11679 characters: let inputs grow past that.
  case $t in reply_status | field_values) extra+=(-max_len=12288) ;; esac
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build-fuzz/fuzz/fuzz-$t" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$findings/$t-" "${extra[@]}" "$work/$t" >"$work/$t.log" 2>&1
}

# Each target is single-threaded: one runs per processor at a time. Results in list order.
status=0
slots=$(nproc)
for ((i = 0; i < ${#targets[@]}; i += slots)); do
  batch=("${targets[@]:i:slots}")
  pids=()
  for t in "${batch[@]}"; do
    fuzz_one "$t" &
    pids+=($!)
  done
  for j in "${!batch[@]}"; do
    t=${batch[j]}
    if wait "${pids[j]}"; then
      runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
      echo "fuzz $t: ok, $runs runs in ${seconds} s"
    else
      status=1
      echo "fuzz $t: FAILED" >&2
      tail -n 40 "$work/$t.log" >&2 || true
    fi
  done
done
exit $status
