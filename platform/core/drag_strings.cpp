// Drag string handles: a counted table of texts shared by every thread.
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "core/internal.h"
#include "pm/pmdrag.h"
#include "common/utf8_prefix.h"

namespace {

// Shares one handle among equal texts and counts its uses. DrgAddStrHandle finds or creates the
// entry and raises the count, DrgDeleteStrHandle lowers it, and DrgQueryStrName copies the text
// out. One mutex guards both maps, which must change together.
struct Entry {
    std::string text;
    ULONG uses = 0;
};

struct StringTable {
    std::mutex mutex;
    std::map<HSTR, Entry> byHandle;
    std::map<std::string, HSTR> byText;
    HSTR next = 1;
};

StringTable& Table() {
    // Allocated once and not deleted, so the reset hook's pointer stays valid.
    static auto* table = [] {
        auto* t = new StringTable;
        pm::internal::AddResetHook([t] {
            std::lock_guard lk(t->mutex);
            t->byHandle.clear();
            t->byText.clear();
            t->next = 1;
        });
        return t;
    }();
    return *table;
}

}  // namespace

HSTR DrgAddStrHandle(PCSZ psz) {
    if (psz == nullptr) return NULLHANDLE;
    StringTable& t = Table();
    std::lock_guard lk(t.mutex);
    // The null handle is a placeholder, replaced below under the same lock.
    auto [it, added] = t.byText.try_emplace(psz, NULLHANDLE);
    if (added) {
        while (t.next == NULLHANDLE || t.byHandle.count(t.next)) ++t.next;  // skips 0 after wrapping
        it->second = t.next++;
        t.byHandle[it->second].text = psz;
    }
    ++t.byHandle[it->second].uses;
    return it->second;
}

BOOL DrgDeleteStrHandle(HSTR hstr) {
    StringTable& t = Table();
    std::lock_guard lk(t.mutex);
    auto it = t.byHandle.find(hstr);
    if (it == t.byHandle.end()) return FALSE;
    // A text added twice has one handle with two uses and needs two deletions.
    if (--it->second.uses == 0) {
        // Must come first, as the key lives in the entry erased next.
        t.byText.erase(it->second.text);
        t.byHandle.erase(it);
    }
    return TRUE;
}

ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer) {
    if (pBuffer == nullptr || cbBuffer == 0) return 0;
    StringTable& t = Table();
    std::lock_guard lk(t.mutex);
    auto it = t.byHandle.find(hstr);
    if (it == t.byHandle.end()) {
        pBuffer[0] = '\0';
        return 0;
    }
    const std::string& s = it->second.text;
    // One byte is reserved for the terminator, which the returned length leaves out.
    const std::size_t n = pm::Utf8Prefix(s.data(), s.size(), cbBuffer - 1);
    std::memcpy(pBuffer, s.data(), n);
    pBuffer[n] = '\0';
    return static_cast<ULONG>(n);
}
