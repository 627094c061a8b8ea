# Sourced by scripts/test after common.sh: builds the Debian package and
# checks it together with the files through which desktops list Taskwart.

# package_checks BUILD_DIR: the desktop entry (desktop-file-validate), the
# AppStream metadata (appstreamcli, alone and in the installed tree), the
# committed icons (still what tools/icons/make_icons.py draws from the
# pointer art), the manual page (groff warnings) and the package itself
# (lintian, no errors). BUILD_DIR is a build configured for the prefix /usr
# (package_configure_options), optimised with debugging information as
# Debian builds (CPack strips the program); scripts/test packs its
# RelWithDebInfo build, so the program is not compiled once more for it.

# The options a build for the package needs: the prefix /usr, and an install
# step that builds nothing beyond what is already built.
package_configure_options() {
  echo -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
}
package_checks() {
  local dir=$1
  local root=$TASKWART_ROOT
  desktop-file-validate "$root/packaging/taskwart.desktop"
  appstreamcli validate --no-net --pedantic "$root"/packaging/*.metainfo.xml

  local icons
  icons=$(mktemp -d)
  python3 "$root/tools/icons/make_icons.py" "$icons"
  if ! diff -r "$icons" "$root/packaging/icons/hicolor" >/dev/null; then
    rm -rf "$icons"
    echo "packaging/icons differ from the pointer art: run tools/icons/make_icons.py" >&2
    return 1
  fi
  rm -rf "$icons"

  # Only the program and the files it installs (already built in a build
  # for the tests).
  cmake --build "$dir" -j "${jobs:-$(nproc)}" --target taskwart taskwart_man_page taskwart_changelog
  rm -f "$dir"/taskwart_*.deb
  (cd "$dir" && cpack -G DEB >/dev/null)

  # The installed tree: the metadata's launchable names an installed entry.
  local stage
  stage=$(mktemp -d)
  DESTDIR="$stage" cmake --install "$dir" >/dev/null
  appstreamcli validate-tree --no-net --pedantic "$stage" || { rm -rf "$stage"; return 1; }
  rm -rf "$stage"

  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$dir/packaging/taskwart.1" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "taskwart.1: $warnings" >&2
    return 1
  fi
  lintian --fail-on error "$dir"/taskwart_*.deb
}
