# The Wayland side of the desktop's window list: libwayland-client does the
# wire work, and wayland-scanner turns our description of the wlroots
# foreign-toplevel protocol into its interface tables and headers (the
# server header is for the tests' fake compositor). Sway's IPC speaks JSON.
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_check_modules(WAYLAND_SERVER REQUIRED IMPORTED_TARGET wayland-server)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

set(FOREIGN_TOPLEVEL_XML
    ${CMAKE_SOURCE_DIR}/platform/sys/wayland/wlr-foreign-toplevel-management-unstable-v1.xml)
set(WAYLAND_PROTOCOL_DIR ${CMAKE_BINARY_DIR}/generated/wayland)
set(FOREIGN_TOPLEVEL_CODE ${WAYLAND_PROTOCOL_DIR}/wlr-foreign-toplevel-management-unstable-v1-protocol.c)
set(FOREIGN_TOPLEVEL_CLIENT_HEADER
    ${WAYLAND_PROTOCOL_DIR}/wlr-foreign-toplevel-management-unstable-v1-client-protocol.h)
set(FOREIGN_TOPLEVEL_SERVER_HEADER
    ${WAYLAND_PROTOCOL_DIR}/wlr-foreign-toplevel-management-unstable-v1-server-protocol.h)
add_custom_command(
  OUTPUT ${FOREIGN_TOPLEVEL_CODE} ${FOREIGN_TOPLEVEL_CLIENT_HEADER} ${FOREIGN_TOPLEVEL_SERVER_HEADER}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WAYLAND_PROTOCOL_DIR}
  COMMAND ${WAYLAND_SCANNER} private-code ${FOREIGN_TOPLEVEL_XML} ${FOREIGN_TOPLEVEL_CODE}
  COMMAND ${WAYLAND_SCANNER} client-header ${FOREIGN_TOPLEVEL_XML} ${FOREIGN_TOPLEVEL_CLIENT_HEADER}
  COMMAND ${WAYLAND_SCANNER} server-header ${FOREIGN_TOPLEVEL_XML} ${FOREIGN_TOPLEVEL_SERVER_HEADER}
  DEPENDS ${FOREIGN_TOPLEVEL_XML}
  COMMENT "Generating the foreign-toplevel protocol code"
  VERBATIM)
add_custom_target(foreign_toplevel_protocol
  DEPENDS ${FOREIGN_TOPLEVEL_CODE} ${FOREIGN_TOPLEVEL_CLIENT_HEADER} ${FOREIGN_TOPLEVEL_SERVER_HEADER})
