#!/usr/bin/env bash
# Builds and runs tests under a sanitizer, each kind in a build folder of its
# own next to build/:
#   asan   every test, with AddressSanitizer and UndefinedBehaviorSanitizer
#          (build-asan/)
#   tsan   the engine tests (label "engine"), with ThreadSanitizer
#          (build-tsan/)
# Both take longer than the normal test run, so scripts/test.sh leaves them
# out. Extra arguments go to ctest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-}
shift || true
case "$kind" in
asan)
  flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  target=all
  select=()
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:strict_string_checks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  ;;
tsan)
  flags="-fsanitize=thread -fno-omit-frame-pointer"
  target=engine_tests
  select=(-L engine)
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
  ;;
*)
  echo "usage: $0 asan|tsan [ctest arguments]" >&2
  exit 2
  ;;
esac
build="$root/build-$kind"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLINKBENCH_BUILD_BENCH=OFF "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags"
cmake --build "$build" -j "$(nproc)" --target "$target"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 1800 "${select[@]}" "$@"
