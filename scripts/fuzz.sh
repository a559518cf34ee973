#!/usr/bin/env bash
# Builds the libFuzzer programs (clang, ASan and UBSan) into build-fuzz/ and
# runs one target, or each in turn, for the given seconds (default 600).
# New inputs go to build-fuzz/corpus/<target>/, the repository's corpus in
# fuzz/corpus/<target>/ is only read; a crash lands in build-fuzz/artifacts/.
# Minimise found inputs into the repository's corpus with
#   build-fuzz/fuzz/fuzz_<target> -merge=1 fuzz/corpus/<target> build-fuzz/corpus/<target>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
declare -A max_len=(
  [profile_document]=8192 [rate_text]=64 [port_list]=2048 [address_text]=128
  [command_line]=1024 [instance_message]=4096 [packet_path]=16384 [helper_request]=1024
  [trace_csv]=4096 [trace_opportunity]=8192 [super_frames]=70000
)
what=${1:-all}
seconds=${2:-600}
if [[ $what == all ]]; then
  targets=("${!max_len[@]}")
elif [[ -n ${max_len[$what]:-} ]]; then
  targets=("$what")
else
  echo "usage: $0 [all|${!max_len[*]}] [seconds]" >&2
  exit 2
fi
build="$root/build-fuzz"
if [[ ! -f $build/build.ninja ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DLINKBENCH_FUZZ=ON \
    -DLINKBENCH_BUILD_TESTS=OFF -DLINKBENCH_BUILD_BENCH=OFF
fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/artifacts"
  "$build/fuzz/fuzz_$target" -max_len="${max_len[$target]}" -rss_limit_mb=2048 \
    -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" \
    "$build/corpus/$target" "$root/fuzz/corpus/$target"
done
