# Shared by scripts/run and scripts/test: the Debian packages the build and
# the tests need, installed when missing.
set -euo pipefail

TASKWART_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# libwayland-dev and libwayland-bin (wayland-scanner): the window list on Wayland
# compositors; nlohmann-json3-dev: sway's IPC.
BUILD_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libxcb1-dev libxcb-ewmh-dev libxcb-res0-dev
                libwayland-dev libwayland-bin nlohmann-json3-dev)
# sway, foot (a Wayland client), xwayland and x11-utils (xmessage, an X11
# client): the window list under a headless sway (scripts/wayland_tests.sh).
TEST_PACKAGES=(googletest libgtest-dev libbenchmark-dev xvfb openbox xauth xdotool
               dbus at-spi2-core python3-pyatspi
               desktop-file-utils appstream lintian dpkg-dev file man-db python3
               sway foot xwayland x11-utils)
# libFuzzer (libclang_rt.fuzzer) comes with libclang-rt-14-dev.
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
FORMAT_PACKAGES=(clang-format)
# The soak (scripts/soak): windows from Python, the close as the window
# manager sends it, screenshots, window lists and a hung program's threads.
SOAK_PACKAGES=(python3-xlib wmctrl imagemagick gdb)

ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# configure_build DIR [cmake options...]
configure_build() {
  local dir=$1
  shift
  cmake -S "$TASKWART_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
}
