# Sourced by scripts/test (when enabled there): fails when a tracked C++
# source is not formatted as .clang-format says. scripts/format fixes it.

# Prints the tracked C++ sources, NUL-separated.
tracked_cpp_sources() {
  git -C "$TASKWART_ROOT" ls-files -z -- '*.cpp' '*.h'
}

check_format() {
  ensure_packages "${FORMAT_PACKAGES[@]}"
  (cd "$TASKWART_ROOT" && tracked_cpp_sources | xargs -0 clang-format --dry-run --Werror) ||
    { echo "Sources are not formatted; run scripts/format." >&2; return 1; }
}
