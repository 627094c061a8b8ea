// Opening and closing About, Information and the help again and again leaves
// nothing behind: the heap's live bytes come back to where they were.
#include <malloc.h>

#include <functional>

#include "dialog_fixture.h"
#include "dialogs/dialogs.h"

namespace {

class DialogMemoryTest : public DialogTest {
protected:
    // Bytes in use on the heap (glibc's count; a sanitizer's heap is not in it).
    static std::size_t LiveBytes() { return mallinfo2().uordblks; }
};

TEST_F(DialogMemoryTest, OpeningAndClosingRepeatedlyLeavesNothingBehind) {
    // As in the running program, which never resets the testing interface.
    pmtest::KeepCallLog(false);
    MenuRecord = InsertRecord("t", 1);
    struct Case {
        const char* what;
        std::function<void()> openAndClose;
    };
    const Case cases[] = {
        {"About",
         [&] {
             Command(IDM_ABOUT);
             Post(hwndAboutDialog, WM_COMMAND, IDC_ABOUT_OK);
         }},
        {"Information",
         [&] {
             Command(IDM_TASK_INFO);
             Post(hwndInfoDialog, WM_CLOSE);
         }},
        {"Help",
         [&] {
             MainControl(hwndClient, WM_HELP, MPFROMSHORT(IDM_HELP), MPFROM2SHORT(CMDSRC_MENU, TRUE));
             pmtest::PumpMessages();
         }},
    };
    constexpr int kTimes = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 10; ++i) c.openAndClose();  // what the first ones set up for good
        const std::size_t before = LiveBytes();
        for (int i = 0; i < kTimes; ++i) c.openAndClose();
        const std::size_t after = LiveBytes();
        EXPECT_LE(after, before + 16 * kTimes)
            << "about " << (static_cast<double>(after) - before) / kTimes << " bytes left behind by each";
    }
    EXPECT_EQ(pmtest::CallLog().size(), 0u);
}

}  // namespace
