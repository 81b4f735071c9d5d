#!/usr/bin/env bash
# Sets up, builds and runs every test: the full build with all tests (browser tests under
# a virtual display), then a sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer,
# LeakSanitizer) with the tests that need no browser, then each fuzz target for 60 s.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)
FUZZ_SECONDS=${FUZZ_SECONDS:-60}

bash scripts/setup.sh

export QTWEBENGINE_DISABLE_SANDBOX=1
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/bw-runtime.XXXXXX)}
chmod 700 "$XDG_RUNTIME_DIR"

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBW_WERROR=ON >/dev/null
cmake --build build -j"$JOBS"

echo "== tests"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir build -j"$JOBS" --timeout 300 --output-on-failure

echo "== sanitizer build (ASan + UBSan + LSan), tests without a browser"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBW_SANITIZE=ON -DBW_BENCH=OFF -DBW_WERROR=ON >/dev/null
cmake --build build-asan -j"$JOBS" --target tests_core tests_gui
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
LSAN_OPTIONS=suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan -L nobrowser -j"$JOBS" --timeout 600 --output-on-failure

shopt -s nullglob
fuzzers=(fuzz/*_fuzz.cpp)
if [ ${#fuzzers[@]} -gt 0 ]; then
  echo "== fuzz targets (${FUZZ_SECONDS} s each, side by side)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBW_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j"$JOBS"
  pids=()
  for src in "${fuzzers[@]}"; do
    name=$(basename "$src" .cpp)
    corpus=build-fuzz/corpus-$name
    mkdir -p "$corpus"
    seeds=()
    [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
    # Offscreen for the targets that drive widgets; a run longer than 25 s is a hang.
    ( cd build-fuzz && QT_QPA_PLATFORM=offscreen \
        LSAN_OPTIONS=suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0 \
        ./"$name" -max_total_time="$FUZZ_SECONDS" -timeout=25 -rss_limit_mb=4096 \
        -print_final_stats=0 "corpus-$name" "${seeds[@]/#/$ROOT/}" >"$name.log" 2>&1 \
      && echo "fuzz $name: nothing found" \
      || { echo "fuzz $name: FAILED"; tail -n 60 "$name.log"; exit 1; } ) &
    pids+=($!)
  done
  failed=0
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  [ "$failed" -eq 0 ] || { echo "a fuzz target found a fault"; exit 1; }
fi
echo "== all tests passed"
