#!/usr/bin/env bash
# Installs what the project needs, builds every variant and runs every test:
# native (all tests and the benchmarks), AddressSanitizer + UndefinedBehavior-
# Sanitizer (unit tests), ThreadSanitizer (unit tests, at the Debug build
# type), 32-bit ARM under qemu (unit tests and the GetParameterValues
# benchmark's heap), and the Windows image sender under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
tools/install-deps.sh all

jobs=$(nproc)
failed=()
# References that may lie beside the checkout (in ../shared). Each one only
# adds checks: where it is missing those checks are skipped, and the output
# and the summary line say so.
shared=$top/../shared
schema_dir=${CWMP_SCHEMA_DIR:-$shared/reference/cwmp-schema}
tr098_reference=${TR098_REFERENCE:-$shared/reference/tr-098-1-8-0-full.xml}
mib_reference=${MIB_REFERENCE_STORE:-$shared/reference/examples/example-cpe_mib.xml}
skipped=""
skip() {
  echo "$1 skipped: $2"
  skipped+="${skipped:+; }$1 skipped: $2"
}
optional() {
  local what=$1 file=$2
  [ -e "$file" ] || skip "$what" "no reference beside the checkout ($file)"
}
optional "CWMP schema checks" "$schema_dir/validate"
# The schema's validator runs xmllint.
if [ -e "$schema_dir/validate" ] && ! command -v xmllint >/dev/null; then
  skip "CWMP schema checks" "no xmllint"
fi
optional "full-scale fixture currency check" "$tr098_reference"
optional "reference store fixpoint check" "$mib_reference"
skip_note=${skipped:+" ($skipped)"}

# Later settings override earlier ones (a build type, for example).
configure() {
  local dir=$1; shift
  cmake -S "$top" -B "build/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAGENT_WERROR=ON \
    -DCWMP_SCHEMA_DIR="$schema_dir" -DTR098_REFERENCE="$tr098_reference" \
    -DMIB_REFERENCE_STORE="$mib_reference" "$@" >/dev/null
}
configure_and_build() {
  configure "$@" && cmake --build "build/$1" -j"$jobs"
}

step() {
  local name=$1; shift
  echo
  echo "=== $name"
  local t0=$SECONDS
  if "$@"; then
    echo "=== $name: ok ($((SECONDS - t0)) s)"
  else
    echo "=== $name: FAILED ($((SECONDS - t0)) s)"
    failed+=("$name")
  fi
}

# The unit-test program once whole, in one process and in a shuffled order,
# in network and IPC namespaces of its own: a test that leans on what another
# left behind fails here although ctest, one process per test, passes it.
# The seed is printed so that a failing order can be replayed; the output
# goes to a log, of which the summary and the failures are shown.
unit_tests_whole() {
  local log=$1; shift
  local seed=$((RANDOM % 99999 + 1))
  echo "--- unit tests whole and shuffled, seed $seed (replay: $* --gtest_shuffle --gtest_random_seed=$seed)"
  local rc=0
  unshare --net --ipc sh -c 'ip link set lo up && exec "$@"' sh \
    "$@" --gtest_shuffle --gtest_random_seed="$seed" >"$log" 2>&1 || rc=$?
  if [ "$rc" != 0 ]; then
    grep -E -B40 '^\[  FAILED  \] .* \([0-9]+ ms\)$' "$log" | tail -n 400
    grep -E '^SUMMARY: [A-Za-z]+Sanitizer' "$log" | sort | uniq -c
    echo "(exit status $rc; whole output in $log)"
  fi
  grep -E '^\[==========\] .* ran|^\[  (PASSED|FAILED|SKIPPED) *\]' "$log" | grep -v ' ms)$'
  return "$rc"
}

# The whole-program runs take minutes, mostly spent waiting on timers, so
# they run in the background beside the later steps; each is a step of its
# own at the end, where its outcome is collected.
declare -A whole_pid
whole_start() {
  local name=$1 log=$2; shift 2
  rm -f "$log.result"
  # Ahead of the builds beside it, so that its timers fire on time.
  (renice -n -5 -p "$BASHPID" >/dev/null 2>&1 || true
   rc=0; unit_tests_whole "$log" "$@" >"$log.result" 2>&1 || rc=$?; exit "$rc") &
  whole_pid[$name]=$!
  echo "--- unit tests whole and shuffled ($name) started in the background, log $log"
}
whole_collect() {
  local name=$1 log=$2 rc=0
  [ -n "${whole_pid[$name]:-}" ] || { echo "not started: an earlier part of its step failed"; return 1; }
  wait "${whole_pid[$name]}" || rc=$?
  cat "$log.result"
  return "$rc"
}

native() {
  configure_and_build native &&
  ctest --test-dir build/native -j"$jobs" --output-on-failure -LE kov-acceptance
}

sanitizers() {
  configure_and_build asan -DAGENT_SANITIZE=address,undefined -DWITH_KOV=OFF &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/asan -j"$jobs" --output-on-failure -L unit
}

# ThreadSanitizer's shadow memory needs a layout that the address
# randomisation of some kernels breaks ("unexpected memory mapping"), so its
# programs run without randomisation wherever that may be switched off (a
# container may forbid it).
norandom=()
if setarch "$(uname -m)" -R true 2>/dev/null; then norandom=(setarch "$(uname -m)" -R); fi
tsan_options="second_deadlock_stack=1:suppressions=$top/tests/tsan.supp"

# At Debug: besides RelWithDebInfo, CI builds a second build type with
# warnings as errors. The build lists the tests by running the program, so it
# runs without randomisation as well.
thread_sanitizer() {
  configure tsan -DCMAKE_BUILD_TYPE=Debug -DAGENT_SANITIZE=thread -DWITH_KOV=OFF &&
  "${norandom[@]}" cmake --build build/tsan -j"$jobs" &&
  whole_start tsan build/tsan/unit_tests_whole.log \
    env TSAN_OPTIONS="$tsan_options" "${norandom[@]}" build/tsan/tests/unit_tests &&
  TSAN_OPTIONS="$tsan_options" "${norandom[@]}" \
    ctest --test-dir build/tsan -j"$jobs" --output-on-failure -L unit
}

armhf() {
  configure_and_build armhf -DCMAKE_TOOLCHAIN_FILE="$top/cmake/armhf.cmake" -DWITH_KOV=OFF &&
  file build/armhf/tests/unit_tests &&
  ctest --test-dir build/armhf -j"$jobs" --output-on-failure -L unit &&
  whole_start armhf build/armhf/unit_tests_whole.log qemu-arm-static build/armhf/tests/unit_tests &&
  # The gateway's heap for a GetParameterValues; emulated times are no figure.
  echo "--- param_values_bench (armhf under qemu)" &&
  qemu-arm-static build/armhf/bench/param_values_bench --emulated
}

benchmarks() {
  local any=0 b
  for b in build/native/bench/*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    any=1
    echo "--- $(basename "$b")"
    "$b" || return 1
  done
  [ "$any" = 1 ] || echo "no benchmarks built"
}

kov() {
  if [ -x tools/test-kov.sh ]; then tools/test-kov.sh; else echo "no image sender yet"; fi
}

step "native build and tests" native
# The benchmarks' figures are taken before anything runs beside them.
step "benchmarks" benchmarks
[ -x build/native/tests/unit_tests ] &&
  whole_start native build/native/unit_tests_whole.log build/native/tests/unit_tests
step "armhf build and unit tests under qemu" armhf
step "sanitizer build and unit tests" sanitizers
step "thread sanitizer build and unit tests" thread_sanitizer
step "image sender (MinGW, Wine)" kov
step "unit tests whole and shuffled (native)" whole_collect native build/native/unit_tests_whole.log
step "unit tests whole and shuffled (armhf under qemu)" whole_collect armhf build/armhf/unit_tests_whole.log
step "unit tests whole and shuffled (thread sanitizer)" whole_collect tsan build/tsan/unit_tests_whole.log

echo
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}$skip_note"
  exit 1
fi
echo "all variants passed$skip_note"
