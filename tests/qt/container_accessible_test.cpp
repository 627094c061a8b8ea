// The container as assistive tools read it through Qt's accessibility
// interface: the tree in each view, the records' texts, states and actions,
// and the events that let a reader follow changes.
#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/qt/accessible_events.h"
#include "platform/qt/container_peer.h"
#include "platform/qt/record_accessible.h"
#include "qt_fixture.h"

namespace {

using qttest::DriverTest;
using qttest::Notifications;

// Reads a container through Qt's accessibility interfaces and checks what a screen reader would
// get from it. The fixture installs Record() as event sink, then fills a container with three
// records and four detail columns whose data lies in TestRecord behind the RECORDCORE, which must
// stay its first member. Tests change the container by messages, call Pump() so that pending
// announcements go out, and search Seen() for them. Events are expected only after a test has read
// the records once, because reading is what starts the noting of changes.
struct TestRecord {
    RECORDCORE core;
    char name[16];
    char module[32];
    ULONG pid;
};

// What an event said, read while it was sent.
struct SeenEvent {
    QAccessible::Event type;
    QString name;
};

// Shared by the whole process because Record() is a free function and cannot reach the fixture;
// SetUp empties it for each test.
std::vector<SeenEvent>& Seen() {
    static std::vector<SeenEvent> seen;
    return seen;
}

// Copies the name at once, since the interface may be gone by the time a test looks, as with a
// removed record. An event without an interface gets an empty name.
void Record(QAccessibleEvent* event) {
    QAccessibleInterface* iface = event->accessibleInterface();
    Seen().push_back({event->type(), iface ? iface->text(QAccessible::Name) : QString()});
}

class ContainerAccessibleTest : public DriverTest {
public:
    void SetUp() override {
        DriverTest::SetUp();
        // The offscreen platform has no bridge: Qt's accessibility stays
        // inactive, so changes are noted once a reader has read records,
        // and the events are read where the bridge would get them.
        previousSink_ = pmqt::SetAccessibleEventSink(&Record);
        Seen().clear();
        frame_ = Frame(&client_);
        WinSetWindowPos(frame_, 0, 40, 40, 420, 260, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        // The client is both parent and owner. The owner is the one that gets the container's
        // notifications, which the actions test reads through Notifications().
        cnr_ = WinCreateWindow(client_, WC_CONTAINER, "", WS_VISIBLE | CCS_READONLY, 0, 0, 420, 260, client_, HWND_TOP,
                               2, nullptr, nullptr);
        ASSERT_NE(cnr_, 0u);
        peer_ = dynamic_cast<pmqt::ContainerPeer*>(pmqt::PeerWidget(cnr_));
        ASSERT_NE(peer_, nullptr);
        AddColumns();
        for (const char* name : {"alpha", "beta", "gamma"}) {
            // The size before the push gives pids 100, 101 and 102; the expected texts below
            // depend on them.
            records_.push_back(Insert(name, 100 + static_cast<ULONG>(records_.size())));
        }
        SetView(CV_ICON);
    }
    void TearDown() override {
        // Done before the windows go, so that events from tearing them down no longer reach
        // Record().
        pmqt::SetAccessibleEventSink(previousSink_);
        records_.clear();
        DriverTest::TearDown();
    }

    // Appends a record to the container but not to records_; a caller that wants it tracked adds
    // it there itself.
    TestRecord* Insert(const char* name, ULONG pid) {
        // CM_ALLOCRECORD takes the number of bytes beyond the RECORDCORE, hence the subtraction.
        auto* rec = static_cast<TestRecord*>(
            WinSendMsg(cnr_, CM_ALLOCRECORD, MPFROMLONG(sizeof(TestRecord) - sizeof(RECORDCORE)), MPFROMLONG(1)));
        EXPECT_NE(rec, nullptr);
        std::strncpy(rec->name, name, sizeof(rec->name) - 1);
        std::snprintf(rec->module, sizeof(rec->module), "/usr/bin/%s", name);
        rec->pid = pid;
        // All three texts point into the record's own buffer, so the icon, name and text views
        // show the same string, and a rename only has to overwrite name.
        rec->core.pszIcon = rec->core.pszName = rec->core.pszText = rec->name;
        RECORDINSERT ri{sizeof(RECORDINSERT), CMA_AS_PTR(CMA_END), nullptr, TRUE, CMA_TOP, 1};
        WinSendMsg(cnr_, CM_INSERTRECORD, MPFROMP(rec), MPFROMP(&ri));
        return rec;
    }

    void Remove(TestRecord* rec) {
        PRECORDCORE one = &rec->core;
        // The message takes an array of record pointers, here an array of one. CMA_FREE also
        // releases the record, so nothing may be read through rec afterwards.
        WinSendMsg(cnr_, CM_REMOVERECORD, MPFROMP(&one), MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE));
        // Compares pointers only; a record that was never tracked, such as "brief", leaves the
        // list as it is.
        std::erase(records_, rec);
    }

    // Icon, name, module and PID, as the program's detail view has them.
    void AddColumns() {
        auto* first = static_cast<FIELDINFO*>(WinSendMsg(cnr_, CM_ALLOCDETAILFIELDINFO, MPFROMLONG(4), MPVOID));
        ASSERT_NE(first, nullptr);
        struct Spec {
            const char* title;
            ULONG flData;
            ULONG offStruct;
        };
        // Offsets count from the start of the record. As core comes first, offsets into RECORDCORE
        // and into TestRecord start at the same address.
        const Spec specs[] = {{"Icon", CFA_BITMAPORICON, offsetof(RECORDCORE, hptrIcon)},
                              {"Name", CFA_STRING, offsetof(TestRecord, name)},
                              {"Module", CFA_STRING, offsetof(TestRecord, module)},
                              {"PID", CFA_ULONG, offsetof(TestRecord, pid)}};
        // The allocated column structures come as a linked list. The number of specs must match
        // the 4 asked for above and the 4 inserted below, or this walk runs off the list.
        FIELDINFO* f = first;
        for (const Spec& spec : specs) {
            f->flData = spec.flData | CFA_SEPARATOR;
            f->flTitle = CFA_CENTER;
            f->pTitleData = const_cast<char*>(spec.title);
            f->offStruct = spec.offStruct;
            f = f->pNextFieldInfo;
        }
        FIELDINFOINSERT fii{sizeof(FIELDINFOINSERT), CMA_AS_PTR<FIELDINFO>(CMA_FIRST), FALSE, 4};
        ASSERT_EQ(LONGFROMMR(WinSendMsg(cnr_, CM_INSERTDETAILFIELDINFO, MPFROMP(first), MPFROMP(&fii))), 4u);
    }

    void SetView(ULONG attrs) {
        CNRINFO info{};
        info.cb = sizeof(info);
        info.flWindowAttr = attrs;
        ASSERT_NE(WinSendMsg(cnr_, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR)), nullptr);
        Pump();
    }

    // Qt keeps one interface for each object, so repeated calls give the same pointer; the
    // parent() comparisons rely on that.
    QAccessibleInterface* List() const { return QAccessible::queryAccessibleInterface(peer_); }
    // What a reader hears reading the whole list.
    QStringList ReadAll() const {
        QStringList names;
        // More than a check: reading the children makes the container note later changes, which
        // the event tests need.
        for (int i = 0; i < List()->childCount(); ++i) {
            names << List()->child(i)->text(QAccessible::Name);
        }
        return names;
    }
    QAccessibleInterface* Item(int i) const { return List()->child(i); }
    // Searches everything since SetUp, whatever the order. A renamed record is found under the
    // name it had when the event was sent.
    bool SawEvent(QAccessible::Event type, const QString& name) const {
        return std::any_of(Seen().begin(), Seen().end(),
                           [&](const SeenEvent& e) { return e.type == type && e.name == name; });
    }

    pmqt::AccessibleEventSink previousSink_ = nullptr;
    HWND frame_ = 0;
    HWND client_ = 0;
    HWND cnr_ = 0;
    pmqt::ContainerPeer* peer_ = nullptr;
    std::vector<TestRecord*> records_;
};

// ---- the tree --------------------------------------------------------------------------------

TEST_F(ContainerAccessibleTest, TreeHoldsTheRecordsInItemOrderInEveryView) {
    struct Case {
        ULONG view;
        QAccessible::Role list;
        QAccessible::Role item;
    };
    const Case cases[] = {{CV_ICON, QAccessible::List, QAccessible::ListItem},
                          {CV_NAME, QAccessible::List, QAccessible::ListItem},
                          {CV_TEXT, QAccessible::List, QAccessible::ListItem},
                          {CV_DETAIL | CA_DETAILSVIEWTITLES, QAccessible::Table, QAccessible::Row}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        SetView(c.view);
        QAccessibleInterface* list = List();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->role(), c.list);
        EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Taskwart"));
        ASSERT_EQ(list->childCount(), 3);
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface* item = list->child(i);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->role(), c.item);
            EXPECT_EQ(item->text(QAccessible::Name), QString::fromUtf8(records_[static_cast<std::size_t>(i)]->name));
            EXPECT_EQ(item->parent(), list);
            EXPECT_EQ(list->indexOfChild(item), i);
        }
        // The table interface belongs to the detail view alone; in the other views it must be
        // null, though the widget is the same.
        EXPECT_EQ(list->tableInterface() != nullptr, c.list == QAccessible::Table);
    }
}

TEST_F(ContainerAccessibleTest, DetailViewIsATableWithColumnHeadings) {
    SetView(CV_DETAIL | CA_DETAILSVIEWTITLES);
    QAccessibleTableInterface* table = List()->tableInterface();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->columnCount(), 4);
    EXPECT_EQ(table->rowCount(), 3);
    const QStringList titles{"Icon", "Name", "Module", "PID"};
    // The icon column has no text and reads as empty; 101 is the pid of the second record.
    const QStringList beta{"", "beta", "/usr/bin/beta", "101"};
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(table->columnDescription(column), titles[column]);
        QAccessibleInterface* cell = table->cellAt(1, column);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->role(), QAccessible::Cell);
        EXPECT_EQ(cell->text(QAccessible::Name), beta[column]);
        // The cell was fetched from the table, yet its parent is the row.
        EXPECT_EQ(cell->parent(), Item(1));
        ASSERT_NE(cell->tableCellInterface(), nullptr);
        EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 1);
        EXPECT_EQ(cell->tableCellInterface()->columnIndex(), column);
        const QList<QAccessibleInterface*> headers = cell->tableCellInterface()->columnHeaderCells();
        ASSERT_EQ(headers.size(), 1);
        EXPECT_EQ(headers[0]->role(), QAccessible::ColumnHeader);
        EXPECT_EQ(headers[0]->text(QAccessible::Name), titles[column]);
    }
}

// ---- one record ---------------------------------------------------------------------------------

TEST_F(ContainerAccessibleTest, ItemDescribesTheOtherColumnsAndItsEmphasis) {
    QAccessibleInterface* item = Item(2);
    // The description gives the columns even in icon view. It leaves out Icon, which has no text,
    // and Name, which is already the item's name.
    EXPECT_EQ(item->text(QAccessible::Description), QStringLiteral("Module: /usr/bin/gamma, PID: 102"));
    EXPECT_TRUE(item->state().selectable);
    EXPECT_FALSE(item->state().selected);
    EXPECT_FALSE(item->state().focused);

    peer_->setFocus();
    WinSendMsg(cnr_, CM_SETRECORDEMPHASIS, MPFROMP(&records_[2]->core),
               MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
    EXPECT_TRUE(item->state().selected);
    // The item is focused only if it has the cursor and the widget has the focus. Whether
    // setFocus() took effect depends on the window being active, so the widget is asked instead of
    // expecting true.
    EXPECT_EQ(item->state().focused, peer_->hasFocus());
    EXPECT_EQ(List()->focusChild(), item);
    EXPECT_FALSE(Item(0)->state().selected);
}

TEST_F(ContainerAccessibleTest, ActionsDoWhatEnterAndTheMenuKeyDo) {
    struct Case {
        QString action;
        USHORT notification;
    };
    const Case cases[] = {{QAccessibleActionInterface::pressAction(), CN_ENTER},
                          {QAccessibleActionInterface::showMenuAction(), CN_CONTEXTMENU}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.toStdString());
        Notifications().clear();
        QAccessibleInterface* item = Item(1);
        ASSERT_NE(item->actionInterface(), nullptr);
        ASSERT_TRUE(item->actionInterface()->actionNames().contains(c.action));
        item->actionInterface()->doAction(c.action);
        // The record became the cursored one, and the key's notification names it.
        EXPECT_TRUE(records_[1]->core.flRecordAttr & CRA_CURSORED);
        ASSERT_FALSE(Notifications().empty());
        // Moving the cursor may raise notifications too, so the last one is compared.
        EXPECT_EQ(Notifications().back().code, c.notification);
        EXPECT_EQ(Notifications().back().record, &records_[1]->core);
    }
}

// ---- events -------------------------------------------------------------------------------------

TEST_F(ContainerAccessibleTest, EventsFollowInsertRenameSelectAndRemove) {
    // Without this read no change would be noted and none of the events below would come.
    ASSERT_EQ(ReadAll(), QStringList({"alpha", "beta", "gamma"}));
    TestRecord* delta = Insert("delta", 200);
    records_.push_back(delta);
    Pump();
    EXPECT_TRUE(SawEvent(QAccessible::ObjectCreated, "delta"));
    EXPECT_EQ(List()->childCount(), 4);
    EXPECT_EQ(Item(3)->text(QAccessible::Name), QStringLiteral("delta"));

    // The container cannot see a write into its record; the CM_INVALIDATERECORD below tells it
    // that the text changed. With its end, "epsilon" takes 8 of the 16 bytes.
    std::strcpy(delta->name, "epsilon");
    // The pid is part of the description, so this change is what calls for DescriptionChanged
    // beside NameChanged.
    delta->pid = 201;
    PRECORDCORE one = &delta->core;
    WinSendMsg(cnr_, CM_INVALIDATERECORD, MPFROMP(&one), MPFROM2SHORT(1, CMA_TEXTCHANGED));
    Pump();
    EXPECT_TRUE(SawEvent(QAccessible::NameChanged, "epsilon"));
    EXPECT_TRUE(SawEvent(QAccessible::DescriptionChanged, "epsilon"));

    WinSendMsg(cnr_, CM_SETRECORDEMPHASIS, MPFROMP(one), MPFROM2SHORT(TRUE, CRA_SELECTED));
    Pump();
    EXPECT_TRUE(SawEvent(QAccessible::SelectionAdd, "epsilon"));
    EXPECT_TRUE(SawEvent(QAccessible::StateChanged, "epsilon"));

    Remove(records_[0]);  // alpha, seen by the reader above
    Pump();
    EXPECT_TRUE(SawEvent(QAccessible::ObjectDestroyed, "alpha"));
    EXPECT_EQ(ReadAll(), QStringList({"beta", "gamma", "epsilon"}));
    // Removing alpha moved epsilon from index 3 to 2, and the lookup must follow.
    EXPECT_EQ(List()->indexOfChild(Item(2)), 2);
}

TEST_F(ContainerAccessibleTest, ARecordThatCameAndWentInOneTurnIsNeverAnnounced) {
    // Starts the noting of changes, so that the missing event below is owed to the record's short
    // life and not to the lack of a reader.
    ASSERT_EQ(ReadAll().size(), 3);
    // Both steps run before Pump(), so the record is gone before its creation could be announced.
    Remove(Insert("brief", 300));
    Pump();
    EXPECT_FALSE(SawEvent(QAccessible::ObjectCreated, "brief"));
    EXPECT_EQ(ReadAll(), QStringList({"alpha", "beta", "gamma"}));
}

TEST_F(ContainerAccessibleTest, NothingIsKeptWhileNoToolListens) {
    // No reader has read a record and none listens: changes cost no
    // interface and no event.
    ASSERT_FALSE(QAccessible::isActive());
    // Compared with its own earlier value rather than with 0, so interfaces that exist for other
    // reasons do not matter.
    const int live = pmqt::RecordAccessible::Live();
    Insert("quiet", 400);
    Remove(records_[0]);
    Pump();
    EXPECT_FALSE(SawEvent(QAccessible::ObjectCreated, "quiet"));
    EXPECT_FALSE(SawEvent(QAccessible::ObjectDestroyed, "alpha"));
    EXPECT_EQ(pmqt::RecordAccessible::Live(), live);

    // A reader that comes later reads the list as it is now.
    EXPECT_EQ(ReadAll(), QStringList({"beta", "gamma", "quiet"}));
}

}  // namespace
