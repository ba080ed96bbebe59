/*
 * Table-driven checks of the archive tree's and the selection's text rules: tag labels from a name
 * and comment, trimming, the configuration database name and connection string, the LIKE query for
 * an archive, and which entries nodes or names pick, including the exact error texts.
 */
#include "catalogue/ArchiveTree.h"
#include "catalogue/Selection.h"

#include <gtest/gtest.h>

namespace {

struct LabelCase {
    const char* name;
    std::string comment;
    std::string label;
};

// A name and comment become NAME - COMMENT, with both ends trimmed. Each control character, NUL
// included, becomes one blank. An empty or blank-only comment becomes No Comment, and bytes above
// 127 pass through unchanged.
TEST(TagLabel, CleansTheComment) {
    const LabelCase cases[] = {
        {"T1", "Line1\r\nLine2", "T1 - Line1  Line2"}, // each control character is one blank
        {"T1", "", "T1 - No Comment"},
        {"T1", "  \t\r\n ", "T1 - No Comment"},
        {" T2 ", "  Boiler temperature ", "T2 - Boiler temperature"},
        {"T3", "Setpoint: max", "T3 - Setpoint: max"},
        {"T4", std::string("a\0b", 3), "T4 - a b"},
        {"T5", "\xD2\xE5\xEC\xEF\xE5\xF0\xE0\xF2\xF3\xF0\xE0\xA0",
         "T5 - \xD2\xE5\xEC\xEF\xE5\xF0\xE0\xF2\xF3\xF0\xE0\xA0"},
    };
    for (const LabelCase& c : cases)
        EXPECT_EQ(catalogue::tagLabel(c.name, c.comment), c.label) << c.name;
}

// Only codes up to 32 count as blanks, so 0x7F and 0xA0 at the end survive.
TEST(Trim, OnlyCodesUpTo32) {
    // The literal is split after \x1F because a following A would otherwise be read as more hex
    // digits of that escape.
    EXPECT_EQ(catalogue::trim(" \x01\x1F"
                              "Archive \x7F\xA0 \r\n"),
              "Archive \x7F\xA0");
    EXPECT_EQ(catalogue::trim("\x20"), "");
}

TEST(ConfigurationDatabase, IsTheProjectWithoutItsLastCharacter) {
    EXPECT_EQ(catalogue::configurationDatabaseName("CC_Plant_12_03_01_09_30_00R"),
              "CC_Plant_12_03_01_09_30_00");
    EXPECT_EQ(catalogue::configurationConnectionString("CC_A_1R"),
              "Provider=SQLOLEDB.1;Integrated Security=SSPI;Persist Security Info=False;"
              "Initial Catalog=CC_A_1;Data Source=.\\WINCC");
    // An empty project name yields an empty database name, with no error for the missing last
    // character.
    EXPECT_EQ(catalogue::configurationDatabaseName(""), "");
}

TEST(TagQuery, QuotesTheArchiveNameAsALiteralPattern) {
    // The name is quoted with each single quote doubled, and each _, % and [ is wrapped in
    // brackets, so LIKE matches the name literally. The two blanks before ARCNAME belong to the
    // expected text.
    const std::pair<const char*, const char*> cases[] = {
        {"TagArchive", "select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE 'TagArchive'"},
        {"O'Brien", "select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE 'O''Brien'"},
        {"Arc_1", "select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE 'Arc[_]1'"},
        {"100%", "select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE '100[%]'"},
        {"[x]", "select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE '[[]x]'"},
    };
    for (const auto& [name, query] : cases)
        EXPECT_EQ(catalogue::tagQuery(name), query) << name;
}

TEST(Selection, ArchiveAddsEveryTagInOrderAndATagItself) {
    // An archive node with three children yields three entries in child order. A tag node joins
    // its parent's text to its own. A top-level node without children yields none.
    catalogue::NodeTexts archive{"TagArchive", "", false, {"T1 - a", "T2 - b", "T3 - c"}};
    EXPECT_EQ(catalogue::entriesForNode(archive),
              (std::vector<std::string>{"TagArchive\\T1 - a", "TagArchive\\T2 - b", "TagArchive\\T3 - c"}));
    catalogue::NodeTexts tag{"T2 - b", "TagArchive", true, {}};
    EXPECT_EQ(catalogue::entriesForNode(tag), std::vector<std::string>{"TagArchive\\T2 - b"});
    catalogue::NodeTexts emptyArchive{"Empty", "", false, {}};
    EXPECT_TRUE(catalogue::entriesForNode(emptyArchive).empty());
}

// What --tag names pick, and what a name that picks nothing says: names match exactly, and one that
// the tree holds in another case names what is there.
TEST(Selection, NamesPickTheirEntriesOrSayWhatIsMissing) {
    // Fast and FAST differ only in case, so a hint can name more than one match.
    const std::vector<catalogue::ArchiveTags> tree = {
        {"TagArchive", {"T1 - Boiler temperature", "T2 - b", "T10 - c"}},
        {"EmptyArchive", {}},
        {"Fast", {"T1 - x"}},
        {"FAST", {"T1 - y"}},
        {"\xD6l", {"T1 - z"}}, // a capital letter beyond ASCII (1252 and 1251 alike)
    };
    // An empty error means the names must succeed with exactly these entries.
    const struct {
        std::vector<std::string> names;
        std::vector<std::string> entries;
        std::string error;
    } cases[] = {
        {{"TagArchive"},
         {"TagArchive\\T1 - Boiler temperature", "TagArchive\\T2 - b", "TagArchive\\T10 - c"},
         ""},
        {{"TagArchive\\T1"}, {"TagArchive\\T1 - Boiler temperature"}, ""},
        {{"TagArchive\\T1 - Boiler temperature"}, {"TagArchive\\T1 - Boiler temperature"}, ""},
        {{"TagArchive\\T2", "Fast\\T1"}, {"TagArchive\\T2 - b", "Fast\\T1 - x"}, ""},
        {{"EmptyArchive"}, {}, "Archive has no tags: EmptyArchive"},
        {{"TagArchive\\T1", "EmptyArchive"}, {}, "Archive has no tags: EmptyArchive"},
        {{"NoArchive"}, {}, "Archive not found: NoArchive"},
        {{"NoArchive\\T1"}, {}, "Archive not found: NoArchive"},
        {{"TagArchive\\T9"}, {}, "Tag not found: TagArchive\\T9"},
        {{"TagArchive\\"}, {}, "Tag not found: TagArchive\\"},
        {{"TagArchive\\t1"}, {}, "Tag not found: TagArchive\\t1 (there is TagArchive\\T1)"},
        {{"tagarchive\\T1"}, {}, "Tag not found: tagarchive\\T1 (there is TagArchive\\T1)"},
        {{"TagArchive\\t1 - boiler temperature"},
         {},
         "Tag not found: TagArchive\\t1 - boiler temperature (there is TagArchive\\T1 - Boiler temperature)"},
        {{"tagarchive"}, {}, "Archive not found: tagarchive (there is TagArchive)"},
        {{"emptyarchive"}, {}, "Archive not found: emptyarchive (there is EmptyArchive)"},
        {{"fast"}, {}, "Archive not found: fast (there are Fast, FAST)"},
        {{"Fast\\t1"}, {}, "Tag not found: Fast\\t1 (there are Fast\\T1, FAST\\T1)"},
        {{"\xF6l\\T1"}, {}, "Tag not found: \xF6l\\T1 (there is \xD6l\\T1)"},
    };
    // Some cases to note. A name after one that matched still fails the whole call, with no
    // partial result. A missing archive is reported by the part before the backslash. A case-only
    // mismatch reports Tag not found when the name holds a backslash, and Archive not found
    // otherwise.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.names));
        if (c.error.empty()) {
            EXPECT_EQ(catalogue::entriesForNames(tree, c.names), c.entries);
            continue;
        }
        try {
            catalogue::entriesForNames(tree, c.names);
            // Reached only if entriesForNames returns instead of throwing.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

} // namespace
