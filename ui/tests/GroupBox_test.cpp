// A group box is a real parent: disabled, it keeps its controls from mouse and keyboard while they
// keep their normal look.
#include <gtest/gtest.h>

#include "ui/Controls.h"
#include "ui/tests/Testing.h"

namespace ui {
namespace {

using testing::TestForm;

TEST(GroupBox, DisabledItBlocksItsControlsWithoutGreyingThem) {
    TestForm form;
    GroupBox group;
    Button inside;
    Edit field;
    Button outside;
    form.add({group, Kind::GroupBox, form, "Group", {10, 10, 200, 100}, L" Group ", {}, 0});
    form.add({inside, Kind::Button, group, "Inside", {10, 20, 80, 24}, L"Inside", {}, 0});
    form.add({field, Kind::Edit, group, "Field", {10, 50, 80, 21}, L"", {}, 1});
    form.add({outside, Kind::Button, form, "Outside", {10, 120, 80, 24}, L"Outside", {}, 1});
    int clicks = 0;
    inside.onClick = [&] { ++clicks; };
    form.showNow();
    testing::ScreenInput input(form);

    auto clickInside = [&] {
        POINT p = testing::centre(inside);
        ClientToScreen(inside.handle(), &p);
        testing::clickScreen(p);
    };
    clickInside();
    ASSERT_EQ(clicks, 1) << "a click through the input queue should reach an enabled button";

    field.setFocus();
    group.setEnabled(false);
    clickInside();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(field.focused()) << "the focus left the disabled group";
    std::vector<Control*> stops = form.tabStops();
    EXPECT_EQ(stops, std::vector<Control*>{&outside});
    // Their own state is untouched, so they are drawn as usual.
    EXPECT_TRUE(inside.enabled());
    EXPECT_TRUE(field.enabled());

    group.setEnabled(true);
    clickInside();
    EXPECT_EQ(clicks, 2);
    stops = form.tabStops();
    EXPECT_EQ(stops, (std::vector<Control*>{&inside, &field, &outside}));
}

} // namespace
} // namespace ui
