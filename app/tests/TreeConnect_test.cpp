// "Connect" clicked in the real window on stand-in stations: the tree it fills, the state it leaves,
// and what stays behind when the reading fails part-way.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "app/Unit1.h"
#include "platform/CodePage.h"
#include "station/FaultHook.h"
#include "station/Fixture.h"
#include "ui/tests/Testing.h"

namespace app {
namespace {

using station::FixtureTag;
using Tree = std::vector<std::pair<std::wstring, std::vector<std::wstring>>>;

Tree readTree(const ui::TreeView& tree) {
    Tree nodes;
    for (ui::TreeNode archive = tree.firstChild({}); archive; archive = tree.nextSibling(archive)) {
        nodes.push_back({tree.text(archive), {}});
        for (ui::TreeNode tag = tree.firstChild(archive); tag; tag = tree.nextSibling(tag))
            nodes.back().second.push_back(tree.text(tag));
    }
    return nodes;
}

bool expanded(const ui::TreeView& tree, ui::TreeNode node) {
    return (TreeView_GetItemState(tree.handle(), node.item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
}

std::vector<std::wstring> items(const ui::ListBox& list) {
    std::vector<std::wstring> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list.item(i));
    return out;
}

void connect(TForm1& form) {
    form.show();
    ui::testing::click(form.Button_Connect);
}

TEST(TreeConnect, ShowsEveryArchiveWithItsOwnTagsAndCleanedComments) {
    station::TempStation station({
        .databases = {L"CC_Other_1R"},
        .projects = {{L"CC_Plant_12_03_01_09_30_00R",
                      {{L"TagArchive ", // stored with a trailing blank
                        {FixtureTag{L"T1", L"Line1\r\nLine2"}, FixtureTag{L"T2", std::nullopt},
                         FixtureTag{L"T3", L" \t\r\n "}, FixtureTag{L"T4", L""},
                         FixtureTag{L" T5\t", L"\tBoiler temperature "}}},
                       {L"Empty", {}},
                       {L"Arc_1", {FixtureTag{L"U1", L"underscore"}}},
                       {L"ArcX1", {FixtureTag{L"X1", L"not Arc_1's"}}},
                       {L"100%", {FixtureTag{L"P1", L"percent"}}},
                       {L"100% full", {FixtureTag{L"P2", L"not 100%'s"}}},
                       {L"O'Brien", {FixtureTag{L"Q1", L"quote"}}}}}},
    });
    ui::testing::RecordingDialogs dialogs;
    TForm1 form{96};
    form.show();
    // The second project in the list, so that the chosen one is read and not merely the first.
    ASSERT_EQ(form.ComboBox_Arcives.item(1), L"CC_Plant_12_03_01_09_30_00R");
    form.ComboBox_Arcives.setSelected(1);
    ui::testing::click(form.Button_Connect);

    EXPECT_TRUE(dialogs.boxes.empty());
    const Tree want = {
        {L"TagArchive",
         {L"T1 - Line1  Line2", L"T2 - No Comment", L"T3 - No Comment", L"T4 - No Comment",
          L"T5 - Boiler temperature"}},
        {L"Empty", {}},
        {L"Arc_1", {L"U1 - underscore"}},
        {L"ArcX1", {L"X1 - not Arc_1's"}},
        {L"100%", {L"P1 - percent"}},
        {L"100% full", {L"P2 - not 100%'s"}},
        {L"O'Brien", {L"Q1 - quote"}},
    };
    EXPECT_EQ(readTree(form.TreeView_Tag_Logging), want);
    for (ui::TreeNode n = form.TreeView_Tag_Logging.firstChild({}); n;
         n = form.TreeView_Tag_Logging.nextSibling(n))
        EXPECT_FALSE(expanded(form.TreeView_Tag_Logging, n))
            << platform::toAnsi(form.TreeView_Tag_Logging.text(n));
    // Nothing is selected, and panel 0 stays empty, until the user acts.
    EXPECT_FALSE(form.TreeView_Tag_Logging.selected());
    EXPECT_EQ(form.StatusBar.panelText(0), L"");
    EXPECT_EQ(items(form.ListBox1), (std::vector<std::wstring>{L"TagArchive", L"Empty", L"Arc_1", L"ArcX1",
                                                               L"100%", L"100% full", L"O'Brien"}));
    EXPECT_FALSE(form.ListBox1.visible());

    EXPECT_FALSE(form.data.ADOConnection1.isOpen());
    EXPECT_FALSE(form.data.ADOConnection_TagList.isOpen());
    EXPECT_EQ(form.outerHeight(), 463);
    EXPECT_TRUE(form.GroupBox1.visible());
    EXPECT_TRUE(form.StatusBar.visible());
    EXPECT_EQ(form.StatusBar.panelText(1), L"0");
    EXPECT_FALSE(form.Button_Connect.enabled());
    EXPECT_FALSE(form.ComboBox_Arcives.enabled());
    EXPECT_TRUE(form.TreeView_Tag_Logging.visible());
}

// The keyboard alone: Tab to "Connect", Enter presses it, Tab leads to the tree, and the arrow keys
// and Enter work there.
TEST(TreeConnect, EnterOnConnectConnectsAndTabLeadsToTheTree) {
    station::TempStation station({
        .databases = {},
        .projects = {{L"CC_Plant_1R",
                      {{L"A1", {FixtureTag{L"T1", L"one"}}},
                       {L"A2", {FixtureTag{L"U1", L"x"}, FixtureTag{L"U2", L"y"}}}}}},
    });
    ui::testing::RecordingDialogs dialogs;
    TForm1 form{96};
    form.show();
    ui::testing::key(VK_TAB);
    ASSERT_TRUE(form.Button_Connect.focused());
    ui::testing::key(VK_RETURN);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(form.outerHeight(), 463);
    EXPECT_EQ(form.TreeView_Tag_Logging.count(), 5);

    // Taking the focus, the tree selects its first node, whose tags panel 0 counts.
    ui::testing::key(VK_TAB);
    ASSERT_TRUE(form.TreeView_Tag_Logging.focused());
    EXPECT_EQ(form.StatusBar.panelText(0), L"1");
    ui::testing::key(VK_DOWN);
    ui::testing::key(VK_RETURN);
    EXPECT_EQ(items(form.ListBox_Selected_Tags), (std::vector<std::wstring>{L"A2\\U1 - x", L"A2\\U2 - y"}));
    EXPECT_EQ(form.StatusBar.panelText(0), L"2");
    EXPECT_EQ(form.StatusBar.panelText(1), L"2");
}

TEST(TreeConnect, ProjectWithoutArchivesLeavesAnEmptyTreeAndNoError) {
    station::TempStation station({.databases = {}, .projects = {{L"CC_Bare_1R", {}}}});
    ui::testing::RecordingDialogs dialogs;
    TForm1 form{96};
    connect(form);
    EXPECT_TRUE(dialogs.boxes.empty());
    EXPECT_EQ(form.TreeView_Tag_Logging.count(), 0);
    EXPECT_EQ(form.outerHeight(), 463);
    EXPECT_FALSE(form.data.ADOConnection_TagList.isOpen());
}

// A failure part-way: the error goes to the error display, the window stays expanded with the project
// row disabled, and the tree keeps exactly the nodes added before the failure.
TEST(TreeConnect, FailureKeepsTheWindowExpandedAndTheNodesAddedSoFar) {
    station::TempStation station({
        .databases = {L"CC_NoConfig_1R"}, // listed, but without its configuration database
        .projects = {{L"CC_Plant_1R",
                      {{L"A1", {FixtureTag{L"T1", L"one"}, FixtureTag{L"T2", L"two"}}},
                       {L"Empty", {}},
                       {L"A3", {FixtureTag{L"U1", L"x"}, FixtureTag{L"U2", L"y"}}}}}},
    });
    using Point = station::faults::Point;
    const struct {
        const char* what;
        int project; // index in the project list
        Point point;
        int nth; // 0: no fault armed
        Tree kept;
    } cases[] = {
        {"configuration database missing", 0, Point::Query, 0, {}},
        {"archive query fails", 1, Point::Query, 1, {}},
        {"second tag query fails", 1, Point::Query, 3, {{L"A1", {L"T1 - one", L"T2 - two"}}, {L"Empty", {}}}},
        {"third tag query fails",
         1,
         Point::Query,
         4,
         {{L"A1", {L"T1 - one", L"T2 - two"}}, {L"Empty", {}}, {L"A3", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ui::testing::RecordingDialogs dialogs;
        TForm1 form{96};
        form.show();
        ASSERT_EQ(form.ComboBox_Arcives.count(), 2);
        form.ComboBox_Arcives.setSelected(c.project);
        if (c.nth > 0) station::hook::arm(c.point, c.nth, 0x80004005);
        ui::testing::click(form.Button_Connect);
        station::hook::disarmAll();

        ASSERT_EQ(dialogs.boxes.size(), 1u);
        EXPECT_FALSE(dialogs.boxes[0].box.text.empty());
        EXPECT_EQ(readTree(form.TreeView_Tag_Logging), c.kept);
        EXPECT_EQ(form.outerHeight(), 463);
        EXPECT_TRUE(form.GroupBox1.visible());
        EXPECT_TRUE(form.StatusBar.visible());
        EXPECT_FALSE(form.Button_Connect.enabled());
        EXPECT_FALSE(form.ComboBox_Arcives.enabled());
        EXPECT_TRUE(form.TreeView_Tag_Logging.visible()) << "the tree paints again after the error";
        EXPECT_FALSE(form.TreeView_Tag_Logging.selected());
        EXPECT_EQ(form.StatusBar.panelText(0), L"");
        ui::testing::key(VK_TAB);
        EXPECT_TRUE(form.TreeView_Tag_Logging.focused()) << "Tab leads to the tree after the error too";
    }
}

// After Connect, by the mouse or by the keyboard, the tree has no selected node and panel 0 is empty,
// also once the window has been left and come back to; the first Tab leads to the tree. The tree would
// select a node the moment it took the focus.
TEST(TreeConnect, NothingIsSelectedUntilTheUserActs) {
    station::TempStation station({
        .databases = {},
        .projects = {{L"CC_Plant_1R",
                      {{L"A1", {FixtureTag{L"T1", L"one"}, FixtureTag{L"T2", L"two"}}},
                       {L"A2", {FixtureTag{L"U1", L"x"}}}}}},
    });
    for (bool byKeyboard : {false, true}) {
        SCOPED_TRACE(byKeyboard ? "Enter on Connect" : "a click on Connect");
        ui::testing::RecordingDialogs dialogs;
        TForm1 form{96};
        form.show();
        SetForegroundWindow(form.handle());
        ui::testing::pump();
        if (byKeyboard) {
            form.Button_Connect.setFocus();
            ui::testing::key(VK_RETURN);
        } else {
            ui::testing::click(form.Button_Connect);
        }
        ASSERT_TRUE(dialogs.boxes.empty());
        ASSERT_EQ(form.TreeView_Tag_Logging.count(), 5);
        const ui::TreeView& tree = form.TreeView_Tag_Logging;
        EXPECT_FALSE(tree.selected());
        EXPECT_FALSE(tree.focused());
        EXPECT_EQ(form.StatusBar.panelText(0), L"");

        // Another window comes to the front, then this one again.
        ui::testing::TestForm other;
        other.showNow();
        SetForegroundWindow(form.handle());
        ui::testing::pump();
        EXPECT_EQ(GetForegroundWindow(), form.handle());
        EXPECT_FALSE(tree.selected());
        EXPECT_EQ(form.StatusBar.panelText(0), L"");

        ui::testing::key(VK_TAB);
        EXPECT_TRUE(tree.focused());
        EXPECT_EQ(tree.selected(), tree.firstChild({}));
        EXPECT_EQ(form.StatusBar.panelText(0), L"2");
    }
}

} // namespace
} // namespace app
