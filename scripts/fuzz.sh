#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs every target found there for SECONDS each (default 60), from its seeds in
# fuzz/seeds/<target>/, with the dictionary fuzz/dicts/<target>.dict where there is one. The
# inputs in fuzz/regressions/<target>/ are run first, each once.
# A crash, leak or hang stops the run; the input that caused it is kept in
# build-fuzz/artifacts/<target>/ (copy it into fuzz/regressions/<target>/ once fixed).
#   bash scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
root=$PWD
bash scripts/install-deps.sh
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKETRIN_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-fuzz -j"$(nproc)" --target ketrin_fuzz_targets

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$root/tests/sanitize/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export QT_QPA_PLATFORM=offscreen

shopt -s nullglob
targets=(build-fuzz/fuzz/bin/*)
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets were built" >&2; exit 1; }
for target in "${targets[@]}"; do
  name=$(basename "$target")
  artifacts=build-fuzz/artifacts/$name
  corpus=build-fuzz/corpus/$name
  mkdir -p "$artifacts" "$corpus"
  regressions=(fuzz/regressions/"$name"/*)
  if [ ${#regressions[@]} -gt 0 ]; then
    echo "== $name: ${#regressions[@]} regression inputs"
    "$target" -timeout=10 -rss_limit_mb=2048 "${regressions[@]}"
  fi
  seeds=()
  [ -d fuzz/seeds/"$name" ] && seeds=(fuzz/seeds/"$name")
  # Byte sequences worth trying in this target's inputs (blanks beyond ASCII, for one).
  dict=()
  [ -f fuzz/dicts/"$name".dict ] && dict=(-dict=fuzz/dicts/"$name".dict)
  echo "== $name: ${seconds} s"
  # The corpus grows in build-fuzz/; the seeds in the repository stay as they are.
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" \
    -artifact_prefix="$artifacts/" "$corpus" "${seeds[@]}"
done
echo "== every fuzz target ran ${seconds} s without a finding"
