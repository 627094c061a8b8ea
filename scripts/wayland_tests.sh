# Sourced by scripts/test. run_wayland_tests BUILD_DIR: the window list on a
# real headless sway (tests/sway). Sway refuses to run as root, and its
# XWayland admits only the X clients of sway's own user, so sway, the test
# and its clients all run as an unprivileged user of their own (created when
# missing) with a runtime folder of their own. The test binary is copied to
# a folder that user can read. Every wait is bounded; a failure says what
# did not come.
WAYLAND_TEST_USER=taskwart-sway

run_wayland_tests() {
  local dir=$1
  if [ "$(id -u)" -ne 0 ]; then
    echo "-- sway tests skipped: they need root to run sway as a user of their own"
    return 0
  fi
  echo "-- window list under a headless sway"
  id "$WAYLAND_TEST_USER" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$WAYLAND_TEST_USER"
  # XWayland's sockets live here; made as an X server would make it.
  mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix

  local top run home
  top=$(mktemp -d /tmp/taskwart-sway.XXXXXX)
  chmod 755 "$top"
  run=$top/run
  home=$top/home
  mkdir -p "$run" "$home"
  chown "$WAYLAND_TEST_USER" "$run" "$home"
  chmod 700 "$run"
  install -m 755 "$dir/tests/sway_tests" "$top/sway_tests"
  printf 'output HEADLESS-1 resolution 1280x800\nxwayland enable\n' >"$top/sway.conf"
  chmod 644 "$top/sway.conf"

  local as_user=(setpriv --reuid="$WAYLAND_TEST_USER" --regid="$WAYLAND_TEST_USER" --init-groups
                 env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$home" XDG_RUNTIME_DIR="$run" LANG=C.UTF-8)
  (cd "$top" && exec "${as_user[@]}" WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
     timeout 900 sway -c "$top/sway.conf") >"$top/sway.log" 2>&1 &
  local sway_pid=$!

  local rc=0 sock="" wayland="" display=""
  for _ in $(seq 1 300); do
    sock=$(find "$run" -maxdepth 1 -name 'sway-ipc.*.sock' 2>/dev/null | head -n1)
    wayland=$(find "$run" -maxdepth 1 -name 'wayland-*' ! -name '*.lock' 2>/dev/null | head -n1)
    [ -n "$sock" ] && [ -n "$wayland" ] && break
    kill -0 "$sway_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$sock" ] || [ -z "$wayland" ]; then
    echo "sway did not start within 30 s (its log follows)" >&2
    cat "$top/sway.log" >&2
    rc=1
  fi
  local session=()
  if [ "$rc" -eq 0 ]; then
    session=("${as_user[@]}" SWAYSOCK="$sock" WAYLAND_DISPLAY="$(basename "$wayland")")
    # The X display sway hands its own children (its XWayland).
    timeout 30 "${session[@]}" swaymsg exec "printf %s \"\$DISPLAY\" > $run/display" >/dev/null || rc=1
    for _ in $(seq 1 100); do
      [ -s "$run/display" ] && break
      sleep 0.1
    done
    display=$(cat "$run/display" 2>/dev/null || true)
    if [ -z "$display" ]; then
      echo "sway gave its children no X display (is xwayland installed?)" >&2
      rc=1
    fi
  fi
  if [ "$rc" -eq 0 ]; then
    (cd "$top" && timeout 600 "${session[@]}" DISPLAY="$display" TASKWART_SWAY_TEST=1 ./sway_tests) || rc=$?
  fi
  kill "$sway_pid" 2>/dev/null || true
  wait "$sway_pid" 2>/dev/null || true
  [ "$rc" -eq 0 ] || { echo "sway tests failed (rc $rc); sway's log: $top/sway.log" >&2; return "$rc"; }
  rm -rf "$top"
}
