// The selected-tags list driven as a user does: double-clicks on tree nodes and list entries, Enter in
// the tree, Delete with and without modifiers in the list, clicks and arrow keys for the status panels.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <string>
#include <vector>

#include "app/Unit1.h"
#include "platform/CodePage.h"
#include "station/Fixture.h"
#include "ui/tests/Testing.h"

namespace app {
namespace {

using station::FixtureTag;
using Entries = std::vector<std::wstring>;

// Modifier keys held down for this thread while it lives, as GetKeyState reports them.
class HeldKeys {
  public:
    // Saves the whole keyboard state before changing it, so the destructor can put back exactly
    // what was there. Each listed virtual-key code indexes the 256-byte table, and the high bit
    // 0x80 is what GetKeyState reads as "down". SetKeyboardState changes only the calling thread's
    // state.
    explicit HeldKeys(std::initializer_list<int> keys) {
        GetKeyboardState(saved_);
        BYTE state[256];
        GetKeyboardState(state);
        for (int k : keys)
            state[k] = 0x80;
        SetKeyboardState(state);
    }
    // Restores the saved state, so a modifier held for one case does not carry over into the next.
    // This is why each case holds its keys in an inner block that ends before the checks run.
    ~HeldKeys() { SetKeyboardState(saved_); }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

  private:
    BYTE saved_[256];
};

// The station is built once for the whole suite. Each test gets a fresh form and a fresh dialog
// recorder, and SetUp shows the form and connects it before the test body runs.
class SelectionList : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Three archives: TagArchive with three tags, one of them with a Null comment; Other with
        // one tag; and Empty with none.
        station_ = new station::TempStation({
            .databases = {},
            .projects = {{L"CC_Plant_1R",
                          {{L"TagArchive",
                            {FixtureTag{L"T1", L"Boiler temperature"}, FixtureTag{L"T2", L"Pressure"},
                             FixtureTag{L"T3", std::nullopt}}},
                           {L"Other", {FixtureTag{L"T9", L"Flow"}}},
                           {L"Empty", {}}}}},
        });
    }
    static void TearDownTestSuite() {
        delete station_;
        station_ = nullptr;
    }
    void SetUp() override {
        form.show();
        ui::testing::click(form.Button_Connect);
        ASSERT_TRUE(dialogs.boxes.empty());
        // 7 nodes: the three archives plus their 3 + 1 + 0 tags.
        ASSERT_EQ(tree().count(), 7);
    }
    // The recorder catches every message box, so any error raised during the test fails here, even
    // when the test's own checks passed.
    void TearDown() override { EXPECT_TRUE(dialogs.boxes.empty()) << "no error along the way"; }

    ui::TreeView& tree() { return form.TreeView_Tag_Logging; }
    ui::ListBox& list() { return form.ListBox_Selected_Tags; }
    std::wstring panel(int i) { return form.StatusBar.panelText(i); }

    // Searches only the top-level nodes. A name that is not found throws, so a misspelt archive
    // fails the test rather than acting on an empty node.
    ui::TreeNode archive(const wchar_t* name) {
        for (ui::TreeNode n = tree().firstChild({}); n; n = tree().nextSibling(n))
            if (tree().text(n) == name) return n;
        throw std::runtime_error("no archive node " + platform::toAnsi(name));
    }
    ui::TreeNode firstTag(const wchar_t* archiveName) { return tree().firstChild(archive(archiveName)); }

    // The middle of the node's label, in the tree's client area.
    POINT pointOf(ui::TreeNode node) {
        // With TRUE, TreeView_GetItemRect returns the rectangle of the label text rather than the
        // whole row, so the centre falls on the text itself.
        RECT r{};
        TreeView_GetItemRect(tree().handle(), node.item, &r, TRUE);
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void doubleClickNode(ui::TreeNode node) { ui::testing::clickAt(tree().handle(), pointOf(node), true); }
    void clickNode(ui::TreeNode node) { ui::testing::clickAt(tree().handle(), pointOf(node)); }

    Entries entries() {
        Entries out;
        for (int i = 0; i < list().count(); ++i)
            out.push_back(list().item(i));
        return out;
    }
    // Sets the list's contents and selection directly, without going through the tree. A selected
    // value of -1 leaves no entry selected.
    void fill(const Entries& items, int selected) {
        list().clear();
        for (const std::wstring& e : items)
            list().add(e);
        list().setSelected(selected);
    }

    static inline station::TempStation* station_ = nullptr;
    ui::testing::RecordingDialogs dialogs;
    TForm1 form{96};
};

// An entry is the archive, a backslash, then the tag's label. T3's Null comment shows as "No
// Comment".
const Entries kArchiveEntries = {L"TagArchive\\T1 - Boiler temperature", L"TagArchive\\T2 - Pressure",
                                 L"TagArchive\\T3 - No Comment"};

TEST_F(SelectionList, DoubleClickOnAnArchiveAddsItsTagsInTreeOrderAndAgainAddsThemTwice) {
    doubleClickNode(archive(L"TagArchive"));
    EXPECT_EQ(entries(), kArchiveEntries);
    EXPECT_EQ(panel(1), L"3");

    // The double-click opened the archive; its label stays where it was.
    doubleClickNode(archive(L"TagArchive"));
    // Adding does not check for duplicates, so the second double-click appends all three entries
    // again and panel 1 counts 6.
    Entries twice = kArchiveEntries;
    twice.insert(twice.end(), kArchiveEntries.begin(), kArchiveEntries.end());
    EXPECT_EQ(entries(), twice);
    EXPECT_EQ(panel(1), L"6");
    EXPECT_EQ(tree().count(), 7) << "adding leaves the tree as it was";
}

TEST_F(SelectionList, DoubleClickOnATagAddsArchiveBackslashLabel) {
    tree().select(archive(L"Other"));
    // Other's tag only gets a rectangle on screen once the archive is expanded. The pump lets the
    // tree lay the node out before pointOf measures it.
    TreeView_Expand(tree().handle(), archive(L"Other").item, TVE_EXPAND);
    ui::testing::pump();
    doubleClickNode(firstTag(L"Other"));
    doubleClickNode(firstTag(L"Other"));
    EXPECT_EQ(entries(), (Entries{L"Other\\T9 - Flow", L"Other\\T9 - Flow"}));
    EXPECT_EQ(panel(1), L"2");
}

TEST_F(SelectionList, EnterInTheTreeAddsAsTheDoubleClickAndOtherKeysAddNothing) {
    tree().setFocus();
    const struct {
        const char* what;
        const wchar_t* archiveName; // null: a tag node of TagArchive
        unsigned key;
        Entries added;
    } cases[] = {
        {"Enter on an archive", L"TagArchive", VK_RETURN, kArchiveEntries},
        {"Enter on a tag", nullptr, VK_RETURN, {L"TagArchive\\T1 - Boiler temperature"}},
        {"Enter on an archive without tags", L"Empty", VK_RETURN, {}},
        {"Space on an archive", L"Other", VK_SPACE, {}},
        {"F2 on a tag", nullptr, VK_F2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list().clear();
        // Clears the list and resets panel 1 before each case, so an earlier case's entries or
        // count cannot make this case pass.
        form.StatusBar.setPanelText(1, L"0");
        tree().select(c.archiveName ? archive(c.archiveName) : firstTag(L"TagArchive"));
        ui::testing::key(tree().handle(), c.key);
        EXPECT_EQ(entries(), c.added);
        // Panel 1 is checked only for Enter. For the other keys, only the unchanged list is
        // checked.
        if (c.key == VK_RETURN) {
            EXPECT_EQ(panel(1), std::to_wstring(c.added.size()));
        }
    }
}

TEST_F(SelectionList, WithNoNodeSelectedEnterAndDoubleClickAddNothing) {
    tree().select({});
    ASSERT_FALSE(tree().selected());
    ui::testing::key(tree().handle(), VK_RETURN);
    // With the archives still collapsed, this double-click lands on empty tree space rather than
    // on any node.
    ui::testing::clickAt(tree().handle(), POINT{200, 260}, true); // below the last node
    EXPECT_EQ(list().count(), 0);
    EXPECT_EQ(panel(1), L"0");
}

TEST_F(SelectionList, DeleteKeysRemoveTheSelectedEntryOrClearWithShift) {
    // The first and last entries are equal, so deleting one of them must remove only the entry at
    // the selected index.
    const Entries four = {L"A\\1 - a", L"A\\2 - b", L"A\\3 - c", L"A\\1 - a"};
    const struct {
        const char* what;
        int selected;
        unsigned key;
        std::initializer_list<int> held;
        Entries left;
        // The selection after the key. Deleting index 1 of four leaves the old third entry at
        // index 1. Deleting index 3 moves the selection to the new last entry, index 2. An arrow
        // key or Shift+Home only moves the selection (1 to 2, or 2 to 0).
        int selectedAfter;
    } cases[] = {
        {"Delete in the middle selects the next",
         1,
         VK_DELETE,
         {},
         {L"A\\1 - a", L"A\\3 - c", L"A\\1 - a"},
         1},
        {"Delete of the last selects the new last",
         3,
         VK_DELETE,
         {},
         {L"A\\1 - a", L"A\\2 - b", L"A\\3 - c"},
         2},
        {"Delete of one of two equal entries", 0, VK_DELETE, {}, {L"A\\2 - b", L"A\\3 - c", L"A\\1 - a"}, 0},
        {"Delete with nothing selected", -1, VK_DELETE, {}, four, -1},
        {"Ctrl+Delete deletes one", 2, VK_DELETE, {VK_CONTROL}, {L"A\\1 - a", L"A\\2 - b", L"A\\1 - a"}, 2},
        {"Shift+Delete clears", 1, VK_DELETE, {VK_SHIFT}, {}, -1},
        {"Shift+Delete clears with nothing selected", -1, VK_DELETE, {VK_SHIFT}, {}, -1},
        {"Ctrl+Shift+Delete clears", 1, VK_DELETE, {VK_SHIFT, VK_CONTROL}, {}, -1},
        {"Alt+Shift+Delete clears", 1, VK_DELETE, {VK_SHIFT, VK_MENU}, {}, -1},
        {"an arrow key deletes nothing", 1, VK_DOWN, {}, four, 2},
        {"Shift+Home deletes nothing", 2, VK_HOME, {VK_SHIFT}, four, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Refills all four entries for every case, because each earlier case deleted some or all
        // of them.
        fill(four, c.selected);
        list().setFocus();
        form.StatusBar.setPanelText(1, L"stale"); // every key writes the count afresh
        {
            // The keys stay held only inside this block, so the checks that follow run with the
            // keyboard as it was.
            HeldKeys held(c.held);
            ui::testing::key(list().handle(), c.key);
        }
        EXPECT_EQ(entries(), c.left);
        EXPECT_EQ(list().selected(), c.selectedAfter);
        EXPECT_EQ(panel(1), std::to_wstring(c.left.size()));
    }
}

TEST_F(SelectionList, DoubleClickOnAnEntryRemovesThatEntry) {
    doubleClickNode(archive(L"TagArchive"));
    ASSERT_EQ(list().count(), 3);
    RECT r{};
    // LB_GETITEMRECT with index 1 returns the second entry's rectangle. Its centre is where the
    // double-click lands.
    SendMessageW(list().handle(), LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    ui::testing::clickAt(list().handle(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, true);
    EXPECT_EQ(entries(), (Entries{kArchiveEntries[0], kArchiveEntries[2]}));
    // The old third entry moves up into index 1 and stays selected.
    EXPECT_EQ(list().selected(), 1);
    EXPECT_EQ(panel(1), L"2");
}

// Panel 0 counts the tags of the selected archive: 3 for TagArchive, 1 for Other. An archive
// without tags, or a tag node, leaves the panel as it was.
TEST_F(SelectionList, ArchivesWithTagsSetPanel0WhenClickedOrSelected) {
    // Connect selected nothing; Tab brings the focus to the tree, which selects its first archive.
    EXPECT_EQ(panel(0), L"");
    ui::testing::key(VK_TAB);
    EXPECT_EQ(tree().selected(), archive(L"TagArchive"));
    EXPECT_EQ(panel(0), L"3");
    form.StatusBar.setPanelText(0, L"");
    clickNode(archive(L"TagArchive"));
    EXPECT_EQ(panel(0), L"3");

    // The click alone, on the node already selected, writes the count again.
    form.StatusBar.setPanelText(0, L"stale");
    clickNode(archive(L"TagArchive"));
    EXPECT_EQ(panel(0), L"3");

    // By keyboard: the change event. Into the archive's tags and to an archive without tags: unchanged.
    tree().setFocus();
    ui::testing::key(tree().handle(), VK_DOWN);
    EXPECT_EQ(tree().text(tree().selected()), L"Other");
    EXPECT_EQ(panel(0), L"1");
    ui::testing::key(tree().handle(), VK_DOWN);
    EXPECT_EQ(tree().text(tree().selected()), L"Empty");
    // Empty has no tags, so panel 0 still shows Other's 1.
    EXPECT_EQ(panel(0), L"1");
    ui::testing::key(tree().handle(), VK_UP);
    // TagArchive is still collapsed, so two steps up pass Other and reach TagArchive, and panel 0
    // returns to 3.
    ui::testing::key(tree().handle(), VK_UP);
    EXPECT_EQ(panel(0), L"3");
    ui::testing::key(tree().handle(), VK_RIGHT); // opens TagArchive
    ui::testing::key(tree().handle(), VK_DOWN);
    EXPECT_EQ(tree().text(tree().selected()), L"T1 - Boiler temperature");
    EXPECT_EQ(panel(0), L"3");
    ui::testing::key(tree().handle(), VK_DOWN);
    ui::testing::key(tree().handle(), VK_DOWN);
    // Three steps down pass T2 and T3 and leave TagArchive for Other, whose 1 tag panel 0 then
    // shows.
    ui::testing::key(tree().handle(), VK_DOWN);
    EXPECT_EQ(tree().text(tree().selected()), L"Other");
    EXPECT_EQ(panel(0), L"1");
    // The click moves the selection from Other to T1. Panel 0 keeps Other's count, which shows
    // that tag nodes do not write it.
    clickNode(firstTag(L"TagArchive"));
    EXPECT_EQ(tree().text(tree().selected()), L"T1 - Boiler temperature");
    EXPECT_EQ(panel(0), L"1") << "a tag node leaves panel 0 as it was";
}

} // namespace
} // namespace app
