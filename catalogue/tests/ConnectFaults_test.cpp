// Fault loops over Connect: the 1st, 2nd, ... query or fetch of the configuration database fails in
// turn until the reading goes through. After every failure the error is the data layer's own text,
// the tree holds exactly what was read before it, and the master catalogue's connection is untouched.
#include "catalogue/ArchiveTree.h"
#include "catalogue/tests/TreeFakes.h"
#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataError.h"
#include "datasources/DataSet.h"
#include "platform/CodePage.h"
#include "station/FaultHook.h"
#include "station/Fixture.h"

#include <gtest/gtest.h>
#include <iostream>

namespace {

using Point = station::faults::Point;
using treefakes::Tree_t;

using treefakes::Names;
using treefakes::Tree;
using treefakes::Window;

class ConnectFaults : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        using station::FixtureTag;
        station_ = new station::TempStation({
            .databases = {},
            .projects = {{L"CC_Plant_1R",
                          {{L"A1", {FixtureTag{L"T1", L"one"}, FixtureTag{L"T2", std::nullopt}}},
                           {L"Empty", {}},
                           {L"A_3",
                            {FixtureTag{L"U1", L"a\r\nb"}, FixtureTag{L"U2", L"x"}, FixtureTag{L"U3"}}},
                           {L"A4", {FixtureTag{L"V1", L"last"}}}}}},
        });
    }
    static void TearDownTestSuite() {
        delete station_;
        station_ = nullptr;
    }
    void SetUp() override {
        station::hook::disarmAll();
        Window w;
        w.openMaster();
        ASSERT_EQ(w.connectError("CC_Plant_1R"), "");
        reference_ = w.tree.nodes;
        ASSERT_EQ(reference_.size(), 4u);
        cleanFetches_ = station::hook::calls(Point::Fetch);
    }
    void TearDown() override { station::hook::disarmAll(); }

    // Connect, as after project discovery, with the n-th call at `point` failing with `code`; the error.
    static std::string connectFailing(Window& w, Point point, int n, unsigned long code) {
        station::hook::arm(point, n, code);
        w.openMaster();
        const std::string error = w.connectError("CC_Plant_1R");
        station::hook::disarmAll();
        return error;
    }

    static inline station::TempStation* station_ = nullptr;
    Tree_t reference_;
    int cleanFetches_ = 0; // fetches of a clean Connect, with the project list before it
};

// Query 1 reads the archives, query k + 1 the tags of archive k: a failure leaves the archives before
// it complete and the failing archive's node without children.
TEST_F(ConnectFaults, EveryFailedQueryKeepsTheNodesAddedBeforeIt) {
    const unsigned long code = 0x80004005;
    int tried = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("query " + std::to_string(n));
        ASSERT_LT(n, 100) << "the reading never completed";
        Window w;
        const std::string error = connectFailing(w, Point::Query, n, code);
        if (error.empty()) {
            EXPECT_EQ(w.tree.nodes, reference_);
            EXPECT_FALSE(w.master.isOpen());
            EXPECT_FALSE(w.tagList.isOpen());
            break;
        }
        ++tried;
        EXPECT_EQ(error, datasources::errorText("", code));
        Tree_t want(reference_.begin(), reference_.begin() + (n - 1));
        if (!want.empty()) want.back().second.clear();
        EXPECT_EQ(w.tree.nodes, want);
        EXPECT_TRUE(w.master.isOpen()) << "the handler closed the master connection before its end";
    }
    EXPECT_EQ(tried, 1 + static_cast<int>(reference_.size()));
    std::cout << "query fault points tried: " << tried << "\n";
}

// A failed fetch keeps the rows read before it: the tree is the reference tree cut short.
TEST_F(ConnectFaults, EveryFailedFetchKeepsWhatWasReadBeforeIt) {
    const unsigned long code = 0x80040E14;
    ASSERT_GT(cleanFetches_, 0) << "a clean Connect fetched nothing: no fault would fire";
    int tried = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE("fetch " + std::to_string(n));
        ASSERT_LT(n, 100) << "the reading never completed";
        Window w;
        const std::string error = connectFailing(w, Point::Fetch, n, code);
        if (error.empty()) {
            EXPECT_EQ(w.tree.nodes, reference_);
            break;
        }
        ++tried;
        EXPECT_EQ(error, datasources::errorText("", code));
        const Tree_t& got = w.tree.nodes;
        ASSERT_LE(got.size(), reference_.size());
        for (size_t i = 0; i < got.size(); ++i) {
            if (i + 1 < got.size()) {
                EXPECT_EQ(got[i], reference_[i]) << "an archive before the failing one is incomplete";
                continue;
            }
            EXPECT_EQ(got[i].first, reference_[i].first);
            const auto& tags = got[i].second;
            ASSERT_LE(tags.size(), reference_[i].second.size());
            EXPECT_TRUE(std::equal(tags.begin(), tags.end(), reference_[i].second.begin()))
                << "tags out of order";
        }
        EXPECT_TRUE(w.master.isOpen());
    }
    EXPECT_EQ(tried, cleanFetches_) << "every fetch of a clean Connect failed in turn";
    std::cout << "fetch fault points tried: " << tried << "\n";
}

} // namespace
