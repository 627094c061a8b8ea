# Sourced by scripts/test. run_a11y_tests BUILD_DIR: the tests labelled a11y
# (the running program read over AT-SPI) on the current X server, inside a
# private session bus of their own; the accessibility bus and its registry
# (at-spi2-core) are started on demand through it and end with it.
run_a11y_tests() {
  local dir=$1
  (cd "$dir" && dbus-run-session -- ctest --output-on-failure -L a11y)
}
