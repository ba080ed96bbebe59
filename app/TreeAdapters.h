#pragma once
// The window's side of the archive and tag tree and of the selected-tags list: the hidden list box as
// the scratch list of archive names, the tree view as the tree that the archives fill, and the steps
// of the selection handlers that read and write those controls. The lists are reached through the
// item interface that list boxes and drop-down lists share. Texts cross here between the
// catalogue's ANSI strings and the controls' wide text.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "catalogue/ArchiveTree.h"
#include "catalogue/Selection.h"
#include "platform/CodePage.h"
#include "ui/Controls.h"
#include "ui/TreeView.h"

namespace app {

class ItemListScratchList : public catalogue::ScratchList {
  public:
    explicit ItemListScratchList(ui::ItemList& list) : list_(list) {}
    void clear() override { list_.clear(); }
    void append(const std::string& text) override { list_.add(platform::fromAnsi(text)); }
    int count() const override { return list_.count(); }
    std::string item(int index) const override { return platform::toAnsi(list_.item(index)); }

  private:
    ui::ItemList& list_;
};

class TreeViewSink : public catalogue::TreeSink {
  public:
    explicit TreeViewSink(ui::TreeView& tree) : tree_(tree) {}
    void clear() override { tree_.clear(); }
    Node addArchive(const std::string& name) override {
        return reinterpret_cast<Node>(tree_.add(ui::TreeNode{}, platform::fromAnsi(name)).item);
    }
    void addTag(Node archive, const std::string& label) override {
        tree_.add(ui::TreeNode{reinterpret_cast<HTREEITEM>(archive)}, platform::fromAnsi(label));
    }

  private:
    ui::TreeView& tree_;
};

// Keeps a control from repainting while it is filled, and repaints it once at the end, also when the
// filling ends with an error.
class RedrawOff {
  public:
    explicit RedrawOff(ui::Control& control) : control_(control) { control_.setRedraw(false); }
    ~RedrawOff() { control_.setRedraw(true); }
    RedrawOff(const RedrawOff&) = delete;
    RedrawOff& operator=(const RedrawOff&) = delete;

  private:
    ui::Control& control_;
};

// What a double-click or Enter on node acts on: its text, its parent's and its children's.
inline catalogue::NodeTexts nodeTexts(const ui::TreeView& tree, ui::TreeNode node) {
    catalogue::NodeTexts texts;
    texts.text = platform::toAnsi(tree.text(node));
    if (const ui::TreeNode parent = tree.parentOf(node)) {
        texts.hasParent = true;
        texts.parentText = platform::toAnsi(tree.text(parent));
    }
    for (ui::TreeNode child = tree.firstChild(node); child; child = tree.nextSibling(child))
        texts.childTexts.push_back(platform::toAnsi(tree.text(child)));
    return texts;
}

// Appends the entries for node to the list: every tag of an archive, or the tag itself. No node, or
// an archive without tags, adds nothing.
inline void addEntries(const ui::TreeView& tree, ui::TreeNode node, ui::ItemList& list) {
    if (!node) return;
    const std::vector<std::string> entries = catalogue::entriesForNode(nodeTexts(tree, node));
    if (entries.empty()) return;
    RedrawOff quiet(list);
    for (const std::string& entry : entries)
        list.add(platform::fromAnsi(entry));
}

// Deletes the selected entry, if any, and selects the one that took its place (or the new last).
inline void deleteSelectedEntry(ui::ItemList& list) {
    const int index = list.selected();
    if (index < 0) return;
    list.remove(index);
    if (const int left = list.count(); left > 0) list.setSelected(std::min(index, left - 1));
}

// The number of direct children of node, as a status panel shows it; nothing for a node without
// children (or no node).
inline void showChildCount(const ui::TreeView& tree, ui::TreeNode node, ui::StatusBar& status, int panel) {
    if (!node) return;
    if (const int children = tree.childCount(node); children > 0)
        status.setPanelText(panel, std::to_wstring(children));
}

} // namespace app
