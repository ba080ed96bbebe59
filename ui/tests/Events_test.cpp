// Events live on the kinds that raise them: what the controls table can bind to each kind, the tree's
// click with the node it hit, and the clicks of the button kinds.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <array>
#include <functional>
#include <type_traits>
#include <vector>

#include "ui/Controls.h"
#include "ui/DateTimePicker.h"
#include "ui/SpinEdit.h"
#include "ui/TreeView.h"
#include "ui/tests/Testing.h"

namespace ui {
namespace {

using testing::TestForm;

// Which of click, double-click, key down and change the table can bind to a control of class C. The
// table of an event a kind does not raise does not compile (binding::NotRaised).
template <class C>
constexpr std::array<bool, 4> bindable{
    !std::is_same_v<decltype(Handlers<TestForm, C>::click), binding::NotRaised>,
    !std::is_same_v<decltype(Handlers<TestForm, C>::dblClick), binding::NotRaised>,
    !std::is_same_v<decltype(Handlers<TestForm, C>::keyDown), binding::NotRaised>,
    !std::is_same_v<decltype(Handlers<TestForm, C>::change), binding::NotRaised>,
};
// Every class named binds exactly the events marked.
template <std::array<bool, 4> events, class... C> constexpr bool binds = ((bindable<C> == events) && ...);

static_assert(binds<std::array{false, false, false, false}, Edit, SpinEdit, Label, Icon, GroupBox, ComboBox,
                    DatePicker, ProgressBar, StatusBar>);
static_assert(binds<std::array{true, false, false, false}, Button, FlatButton, CheckBox, RadioButton>);
static_assert(binds<std::array{false, true, true, false}, ListBox>);
static_assert(binds<std::array{true, true, true, true}, TreeView>);
// The tree's click and change hand over a node.
static_assert(std::is_same_v<decltype(Handlers<TestForm, TreeView>::click), void (TestForm::*)(TreeNode)>);
static_assert(std::is_same_v<decltype(Handlers<TestForm, TreeView>::change), void (TestForm::*)(TreeNode)>);

// The node under the click, not the selection; none for a click beside the labels or on a button.
TEST(TreeViewClick, HandsOverTheNodeWhoseLabelItHitOrNone) {
    TestForm form;
    TreeView tree;
    form.add({tree, Kind::TreeView, form, "Tree", {10, 10, 200, 150}, L"", {.indent = 19}, 0});
    const TreeNode first = tree.add({}, L"first");
    tree.add(first, L"child");
    const TreeNode second = tree.add({}, L"second");
    form.showNow();
    std::vector<TreeNode> clicked;
    tree.onClick = [&](TreeNode node) { clicked.push_back(node); };

    auto label = [&](TreeNode node) {
        RECT r{};
        TreeView_GetItemRect(tree.handle(), node.item, &r, TRUE);
        return r;
    };
    const RECT firstLabel = label(first);
    const RECT secondLabel = label(second);
    const int indent = TreeView_GetIndent(tree.handle());
    const struct {
        const char* what;
        POINT at;
        TreeNode node;
    } cases[] = {
        {"the label of a node not selected",
         {(firstLabel.left + firstLabel.right) / 2, firstLabel.top + 2},
         first},
        {"the label of the selected node", {secondLabel.left + 2, secondLabel.bottom - 2}, second},
        {"right of a label", {secondLabel.right + 20, secondLabel.top + 2}, {}},
        {"the button that opens a node", {firstLabel.left - indent / 2, firstLabel.top + 2}, {}},
        {"below the last node", {50, 140}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tree.select(second);
        clicked.clear();
        testing::clickAt(tree.handle(), c.at);
        ASSERT_EQ(clicked.size(), 1u);
        EXPECT_EQ(clicked[0], c.node);
    }
}

// A click on a button, a check box or a radio button raises its onClick once; a check box and a radio
// button show their new state by then.
TEST(Clickable, AClickRaisesOnClickOnceAfterTheNewState) {
    Button button;
    FlatButton flat;
    CheckBox check;
    RadioButton radio;
    const struct {
        const char* what;
        Clickable& control;
        Kind kind;
        std::function<bool()> checked; // null for a push button
    } cases[] = {
        {"push button", button, Kind::Button, nullptr},
        {"flat button", flat, Kind::FlatButton, nullptr},
        {"check box", check, Kind::CheckBox, [&] { return check.checked(); }},
        {"radio button", radio, Kind::RadioButton, [&] { return radio.checked(); }},
    };
    TestForm form;
    int row = 0;
    for (const auto& c : cases) {
        form.add({c.control, c.kind, form, c.what, {10, 10 + 30 * row, 90, 21}, L"Click", {}, row});
        ++row;
    }
    form.showNow();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int clicks = 0;
        bool checkedThen = false;
        c.control.onClick = [&] {
            ++clicks;
            if (c.checked) checkedThen = c.checked();
        };
        testing::click(c.control);
        EXPECT_EQ(clicks, 1);
        if (c.checked) {
            EXPECT_TRUE(checkedThen);
        }
    }
}

// The drop-down list and the list box answer the item interface alike.
TEST(ItemList, TheDropDownListAndTheListBoxAddRemoveSelectAndReadAlike) {
    TestForm form;
    ComboBox combo;
    ListBox list;
    form.add({combo, Kind::ComboBox, form, "Combo", {10, 10, 150, 21}, L"", {}, 0});
    form.add({list, Kind::ListBox, form, "List", {10, 40, 150, 100}, L"", {}, 1});
    for (ItemList* items : {static_cast<ItemList*>(&combo), static_cast<ItemList*>(&list)}) {
        SCOPED_TRACE(items == &combo ? "drop-down list" : "list box");
        EXPECT_EQ(items->count(), 0);
        EXPECT_EQ(items->selected(), -1);
        for (const wchar_t* text : {L"b", L"a", L"c \u0416"})
            items->add(text);
        ASSERT_EQ(items->count(), 3);
        EXPECT_EQ(items->item(0), L"b") << "in the order added";
        EXPECT_EQ(items->item(2), L"c \u0416");
        EXPECT_EQ(items->item(3), L"");
        items->setSelected(1);
        EXPECT_EQ(items->selected(), 1);
        items->remove(0);
        EXPECT_EQ(items->count(), 2);
        EXPECT_EQ(items->item(0), L"a");
        items->clear();
        EXPECT_EQ(items->count(), 0);
        EXPECT_EQ(items->selected(), -1);
    }
}

} // namespace
} // namespace ui
