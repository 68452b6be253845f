# libFuzzer runs for tools/test: builds the fuzz targets with clang in their own
# build folder and runs each within a time and run bound. Sourced, not run.

VELL_FUZZ_BUILD_DIR=${VELL_FUZZ_BUILD_DIR:-$VELL_ROOT/build-fuzz}
VELL_FUZZ_SECONDS=${VELL_FUZZ_SECONDS:-60}
VELL_FUZZ_RUNS=${VELL_FUZZ_RUNS:-1000000}

# target name -> folder holding its seed corpus (and an optional *.dict)
declare -A VELL_FUZZ_TARGETS=(
  [vell_osc_fuzz]=tests/vell_osc/fuzz
)

vell_run_fuzzers() {
  if [ ! -f "$VELL_FUZZ_BUILD_DIR/build.ninja" ]; then
    cmake -S "$VELL_ROOT" -B "$VELL_FUZZ_BUILD_DIR" -G Ninja -DVELL_FUZZ=ON -DVELL_BUILD_BENCH=OFF \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$VELL_FUZZ_BUILD_DIR" -j "$(nproc)" --target "${!VELL_FUZZ_TARGETS[@]}"
  local target dir work log dict status=0
  for target in "${!VELL_FUZZ_TARGETS[@]}"; do
    dir=$VELL_ROOT/${VELL_FUZZ_TARGETS[$target]}
    work=$VELL_FUZZ_BUILD_DIR/corpus/$target
    log=$VELL_FUZZ_BUILD_DIR/$target.log
    mkdir -p "$work"
    dict=()
    for d in "$dir"/*.dict; do [ -f "$d" ] && dict=(-dict="$d"); done
    echo "== Fuzzing $target for at most ${VELL_FUZZ_SECONDS}s or $VELL_FUZZ_RUNS runs (log: $log)"
    if (cd "$VELL_FUZZ_BUILD_DIR" && "$VELL_FUZZ_BUILD_DIR/bin/$target" "${dict[@]}" \
          -max_total_time="$VELL_FUZZ_SECONDS" -runs="$VELL_FUZZ_RUNS" -print_final_stats=1 \
          "$work" "$dir/corpus") >"$log" 2>&1; then
      grep -E '^(Done|stat::number_of_executed_units)' "$log" || tail -n 2 "$log"
    else
      echo "== $target FAILED:"; tail -n 60 "$log"; status=1
    fi
  done
  return $status
}
