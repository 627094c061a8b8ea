# Sourced by scripts/test: the tests that cross threads (the set-up thread,
# sends between threads, the loop's wake-up, the Wayland window list's
# protocol threads) built and run under
# ThreadSanitizer, in a build folder of their own.

# Test program and the gtest filter of its threaded suites, one process
# each, as in the test programs they come from. threaded_tests holds the
# sources of these suites (TASKWART_THREADED_TEST_SOURCES in
# cmake/thread_sanitizer.cmake).
TSAN_TESTS=(
  "threaded_tests ThreadTest.*:QueueTest.*"
  "threaded_tests StartupTest.*"
  "threaded_tests ForeignToplevelClient.*:Cases/ToplevelEvents.*:WaylandDesktopTest.*:WaylandSwitchList.*"
)

run_tsan_tests() {
  local dir="$TASKWART_ROOT/build-tsan"
  local entry program filter
  local programs=()
  for entry in "${TSAN_TESTS[@]}"; do programs+=("${entry%% *}"); done
  # Each program once.
  mapfile -t programs < <(printf '%s\n' "${programs[@]}" | sort -u)
  configure_build "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTASKWART_TSAN=ON -DTASKWART_BENCH=OFF \
                  -DTASKWART_WERROR=ON
  cmake --build "$dir" -j "${jobs:-$(nproc)}" --target "${programs[@]}"
  for entry in "${TSAN_TESTS[@]}"; do
    program=${entry%% *}
    filter=${entry#* }
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
        "$dir/tests/$program" --gtest_filter="$filter"
  done
}
