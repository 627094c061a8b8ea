// The container's input messages, as the display driver sends them to its
// window: buttons, keys, the context-menu request, the start of a drag and
// an assistive tool's pick. Each becomes a call of the input entry points
// (cnr_input.cpp); this is the only way input reaches them.
#include "cnr_impl.h"

namespace pm::internal {

namespace {

POINTL PointOf(MPARAM mp) { return {static_cast<SHORT>(SHORT1FROMMP(mp)), static_cast<SHORT>(SHORT2FROMMP(mp))}; }

// The container's key for a virtual key, false for one it does not use.
bool KeyOf(USHORT vk, CnrKey* key) {
    switch (vk) {
    case VK_UP:
        *key = CnrKey::Up;
        return true;
    case VK_DOWN:
        *key = CnrKey::Down;
        return true;
    case VK_LEFT:
        *key = CnrKey::Left;
        return true;
    case VK_RIGHT:
        *key = CnrKey::Right;
        return true;
    case VK_HOME:
        *key = CnrKey::Home;
        return true;
    case VK_END:
        *key = CnrKey::End;
        return true;
    case VK_PAGEUP:
        *key = CnrKey::PageUp;
        return true;
    case VK_PAGEDOWN:
        *key = CnrKey::PageDown;
        return true;
    case VK_NEWLINE:
    case VK_ENTER:
        *key = CnrKey::Enter;
        return true;
    case VK_SPACE:
        *key = CnrKey::Space;
        return true;
    case VK_F1:
        *key = CnrKey::Help;
        return true;
    case VK_BACKSPACE:
        *key = CnrKey::Backspace;
        return true;
    default:
        return false;
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A typed character (a UTF-16 unit) as text, joining a surrogate pair;
// false while half a pair is held or for what is no text.
bool TypedText(CnrInputState& input, char16_t unit, std::string* utf8) {
    if (unit >= 0xD800 && unit < 0xDC00) {
        input.highSurrogate = unit;
        return false;
    }
    char32_t cp = unit;
    if (unit >= 0xDC00 && unit < 0xE000) {
        if (input.highSurrogate == 0) return false;
        cp = 0x10000 + ((static_cast<char32_t>(input.highSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
    }
    input.highSurrogate = 0;
    if (cp < 0x20 || cp == 0x7F) return false;  // control characters
    AppendUtf8(*utf8, cp);
    return true;
}

}  // namespace

MRESULT CnrOnButton(HWND hwnd, ULONG msg, MPARAM mp1) {
    Container* c = ContainerFromWindow(hwnd);
    if (c == nullptr) return MRFROMLONG(FALSE);
    CnrInputState& input = CnrAccess::Impl(*c).input;
    const POINTL pt = PointOf(mp1);
    switch (msg) {
    case WM_BUTTON1DOWN:
        input.pressedButton = 1;
        CnrButton1Down(hwnd, pt);
        break;
    case WM_BUTTON1UP:
        CnrButton1Up(hwnd, pt);
        break;
    case WM_BUTTON1DBLCLK:
        input.pressedButton = 1;
        CnrButton1DblClk(hwnd, pt);
        break;
    case WM_BUTTON2DOWN:
    case WM_BUTTON2DBLCLK:  // a second button-2 click is a click of its own
        input.pressedButton = 2;
        break;
    default:
        break;
    }
    return MRFROMLONG(TRUE);
}

MRESULT CnrOnBeginDrag(HWND hwnd, MPARAM mp1) {
    Container* c = ContainerFromWindow(hwnd);
    if (c == nullptr) return MRFROMLONG(FALSE);
    const POINTL pt = PointOf(mp1);
    // Button 2 drags from anywhere; button 1 only a record (on empty space
    // it is no drag, nor anything else yet).
    if (CnrAccess::Impl(*c).input.pressedButton == 1 && CnrRecordAtWindowPoint(hwnd, pt) == nullptr) {
        return MRFROMLONG(FALSE);
    }
    CnrBeginDrag(hwnd, pt);  // the drag runs inside this call
    return MRFROMLONG(TRUE);
}

MRESULT CnrOnChar(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    Container* c = ContainerFromWindow(hwnd);
    const USHORT flags = SHORT1FROMMP(mp1);
    if (c == nullptr || (flags & KC_KEYUP)) return MRFROMLONG(FALSE);
    CnrKey key;
    if ((flags & KC_VIRTUALKEY) && KeyOf(SHORT2FROMMP(mp2), &key)) {
        CnrKeyPress(hwnd, key);
        return MRFROMLONG(TRUE);
    }
    // Text finds a record by the start of its name; a shortcut with Ctrl
    // or Alt is for someone else.
    if (!(flags & KC_CHAR) || (flags & (KC_CTRL | KC_ALT))) return MRFROMLONG(FALSE);
    std::string utf8;
    const char16_t unit = SHORT1FROMMP(mp2);
    const bool half = unit >= 0xD800 && unit < 0xDC00;
    if (!TypedText(CnrAccess::Impl(*c).input, unit, &utf8)) return MRFROMLONG(half ? TRUE : FALSE);
    CnrTypeText(hwnd, utf8);
    return MRFROMLONG(TRUE);
}

MRESULT CnrOnContextMenu(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    // mp2 high word TRUE: asked for from the keyboard, so for the cursor.
    if (SHORT2FROMMP(mp2)) {
        CnrKeyPress(hwnd, CnrKey::ContextMenu);
    } else {
        CnrContextMenu(hwnd, PointOf(mp1));
    }
    return MRFROMLONG(TRUE);
}

}  // namespace pm::internal
