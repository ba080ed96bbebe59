#pragma once
// A tree view with read-only labels, lines and buttons, whose selection stays visible without focus.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <functional>
#include <string>
#include <string_view>

#include "ui/Control.h"

namespace ui {

// A node of a tree view; the empty node stands for "none" (or, as a parent, for the top level).
struct TreeNode {
    HTREEITEM item = nullptr;
    explicit operator bool() const { return item != nullptr; }
    friend bool operator==(TreeNode, TreeNode) = default;
};

class TreeView : public Control {
  public:
    Kind kind() const override { return Kind::TreeView; }

    // Appends a node after the parent's last child (parent empty: after the last top-level node).
    TreeNode add(TreeNode parent, std::wstring_view text);
    void clear();
    std::wstring text(TreeNode node) const;
    using Control::text;
    TreeNode parentOf(TreeNode node) const;
    // The first child of node (node empty: the first top-level node), then its next sibling.
    TreeNode firstChild(TreeNode node) const;
    TreeNode nextSibling(TreeNode node) const;
    int childCount(TreeNode node) const;
    TreeNode selected() const;
    void select(TreeNode node);
    int count() const;

    // A click: the node whose label or icon it hit, empty when it hit none.
    std::function<void(TreeNode node)> onClick;
    std::function<void()> onDblClick;
    // Before the tree's own handling of the key.
    std::function<void(unsigned key, Shift shift)> onKeyDown;
    // The selected node changed (by mouse, keyboard or select()).
    std::function<void(TreeNode node)> onChange;

  protected:
    void createWindow(HWND parent, const Rect& place, std::wstring_view text, const Settings& s) override;
    bool notify(NMHDR& header, LRESULT& result) override;
    bool message(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

  private:
    TreeNode nodeAt(POINT p) const;
    POINT pressedAt_{}; // where the left button last went down, in client coordinates
};

} // namespace ui
