# A short pass of every fuzz target (scripts/fuzz), so that they keep
# building and their seeds keep passing; a few seconds each.
run_fuzz_pass() {
  "$TASKWART_ROOT/scripts/fuzz" 4
}
