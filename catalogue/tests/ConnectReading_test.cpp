/*
 * Checks how Window::connect fills the archive tree from a project's configuration, with a
 * temporary station or a scripted backend supplying the archives and tags. The scripted backend
 * answers only exact query texts. Each archive becomes a node whose lines read "TAG - COMMENT",
 * and the tests compare those nodes, the errors that escape connect, and whether the two
 * connections are left open afterwards.
 */
#include "catalogue/ArchiveTree.h"
#include "catalogue/tests/TreeFakes.h"
#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataError.h"
#include "datasources/DataSet.h"
#include "platform/CodePage.h"
#include "station/Fixture.h"
#include "datasources/tests/ScriptedBackend.h"

#include <gtest/gtest.h>

namespace {

using datasources::Variant;

using treefakes::Tree_t;

// The window's scratch list and tree, as plain vectors.
using treefakes::Names;
using treefakes::Tree;
using treefakes::Window;

// The archive names carry underscore, percent, quote and bracket characters. The look-alikes ArcX1
// and "100% full" would pick up another archive's tags if a name were used as a pattern, so each
// node must list only its own archive's tags.
TEST(ConnectReading, ShowsArchivesWithTheirOwnTagsAndCleanedComments) {
    using station::FixtureTag;
    station::TempStation station({
        .databases = {},
        .projects = {{L"CC_Plant_12_03_01_09_30_00R",
                      {{L"TagArchive ", // stored with a trailing blank
                        {FixtureTag{L"T1", L"Line1\r\nLine2", {}}, FixtureTag{L"T2", std::nullopt, {}},
                         FixtureTag{L"T3", L"  \t ", {}}, FixtureTag{L"T4", L"Setpoint: max", {}}}},
                       {L"Empty", {}},
                       {L"Arc_1", {FixtureTag{L"U1", L"underscore", {}}}},
                       {L"ArcX1", {FixtureTag{L"X1", L"would match Arc_1 as a pattern", {}}}},
                       {L"100%", {FixtureTag{L"P1", L"percent", {}}}},
                       {L"100% full", {FixtureTag{L"P2", L"would match 100% as a pattern", {}}}},
                       {L"O'Brien", {FixtureTag{L"Q1", L"quote", {}}}},
                       {L"[old]", {FixtureTag{L"B1", L"bracket", {}}}}}}},
    });
    Window w;
    w.connect("CC_Plant_12_03_01_09_30_00R");
    // In the expected cleanup, the archive name loses its trailing blank and each of CR and LF in
    // a comment becomes a space, so "Line1\r\nLine2" turns into "Line1  Line2" with two spaces. A
    // missing or all-blank comment reads "No Comment".
    const Tree_t want = {
        {"TagArchive", {"T1 - Line1  Line2", "T2 - No Comment", "T3 - No Comment", "T4 - Setpoint: max"}},
        {"Empty", {}},
        {"Arc_1", {"U1 - underscore"}},
        {"ArcX1", {"X1 - would match Arc_1 as a pattern"}},
        {"100%", {"P1 - percent"}},
        {"100% full", {"P2 - would match 100% as a pattern"}},
        {"O'Brien", {"Q1 - quote"}},
        {"[old]", {"B1 - bracket"}},
    };
    EXPECT_EQ(w.tree.nodes, want);
    // Neither connection stays open once the reading is done.
    EXPECT_FALSE(w.master.isOpen());
    EXPECT_FALSE(w.tagList.isOpen());
}

TEST(ConnectReading, ProjectWithoutArchivesLeavesAnEmptyTree) {
    // A project with no archives gives no nodes and no error.
    station::TempStation station({.databases = {}, .projects = {{L"CC_Empty_1R", {}}}});
    Window w;
    w.connect("CC_Empty_1R");
    EXPECT_TRUE(w.tree.nodes.empty());
}

TEST(ConnectReading, MissingConfigurationDatabaseIsAnError) {
    station::TempStation station({.databases = {}, .projects = {{L"CC_A_1R", {}}}});
    Window w;
    // A project the station lacks throws DataError before any node is added.
    EXPECT_THROW(w.connect("CC_Missing_1R"), datasources::DataError);
    EXPECT_TRUE(w.tree.nodes.empty());
}

using datasources::testing::ScriptedBackend;

TEST(ConnectReading, NullArchiveNameIsAConversionError) {
    ScriptedBackend backend;
    // Rows are keyed by the exact query text, and the second archive row holds a null.
    backend.answers[L"Select ARCHIVNAME from PDE#ARCHIVES"] = {{Variant::text(L"A1")}, {Variant::null()}};
    Window w(&backend);
    try {
        w.connect("CC_A_1R");
        FAIL() << "a Null archive name was accepted";
    } catch (const std::exception& e) {
        // The null in the second archive row must surface as exactly this conversion message.
        EXPECT_STREQ(e.what(), "Could not convert variant of type (Null) into type (String)");
    }
}

TEST(ConnectReading, FailedTagQueryKeepsTheNodesAddedSoFar) {
    ScriptedBackend backend;
    backend.answers[L"Select ARCHIVNAME from PDE#ARCHIVES"] = {
        {Variant::text(L"A1")}, {Variant::text(L"Broken")}, {Variant::text(L"A3")}};
    // Only A1's tag query is scripted, and the test expects the query for Broken to throw. By then
    // Broken's node has been added, and A3 is never reached.
    backend.answers[L"select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE 'A1'"] = {
        {Variant::text(L"T1"), Variant::null()}, {Variant::null(), Variant::text(L"nameless")}};
    Window w(&backend);
    EXPECT_THROW(w.connect("CC_A_1R"), datasources::DataError);
    // A null tag name leaves nothing before " - ". Broken keeps an empty node, and no A3 node
    // appears.
    const Tree_t want = {{"A1", {"T1 - No Comment", " - nameless"}}, {"Broken", {}}};
    EXPECT_EQ(w.tree.nodes, want);
}

} // namespace
