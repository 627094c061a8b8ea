// Reading a window's properties through xcb, for the X11 tests' own clients.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace x11test {

inline xcb_atom_t InternAtom(xcb_connection_t* conn, const char* name) {
    auto* r = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : XCB_NONE;
    std::free(r);
    return a;
}

// A property of 32-bit values (window lists, cardinals).
inline std::vector<std::uint32_t> Property32(xcb_connection_t* conn, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
    std::vector<std::uint32_t> out;
    auto* r = xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, prop, type, 0, 4096), nullptr);
    if (r && r->format == 32) {
        auto* v = static_cast<std::uint32_t*>(xcb_get_property_value(r));
        out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
}

// A text property, as its bytes.
inline std::string PropertyText(xcb_connection_t* conn, xcb_window_t w, xcb_atom_t prop) {
    auto* r =
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    std::string s;
    if (r) s.assign(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    std::free(r);
    return s;
}

}  // namespace x11test
