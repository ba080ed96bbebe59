#pragma once
// The window's scratch list and archive tree as plain vectors, for reading Connect's results.
#include "catalogue/ArchiveTree.h"

#include <string>
#include <utility>
#include <vector>

namespace treefakes {

using Tree_t = std::vector<std::pair<std::string, std::vector<std::string>>>;

struct Names : catalogue::ScratchList {
    std::vector<std::string> items;
    void clear() override { items.clear(); }
    void append(const std::string& text) override { items.push_back(text); }
    int count() const override { return static_cast<int>(items.size()); }
    std::string item(int index) const override { return items[static_cast<size_t>(index)]; }
};

struct Tree : catalogue::TreeSink {
    Tree_t nodes;
    void clear() override { nodes.clear(); }
    Node addArchive(const std::string& name) override {
        nodes.push_back({name, {}});
        return nodes.size() - 1;
    }
    void addTag(Node archive, const std::string& label) override { nodes[archive].second.push_back(label); }
};

} // namespace treefakes
