#include "catalogue/ArchiveTree.h"
#include "catalogue/Selection.h"

#include <gtest/gtest.h>

namespace {

struct LabelCase {
    const char* name;
    std::string comment;
    std::string label;
};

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

TEST(Trim, OnlyCodesUpTo32) {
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
    EXPECT_EQ(catalogue::configurationDatabaseName(""), "");
}

TEST(TagQuery, QuotesTheArchiveNameAsALiteralPattern) {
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
    catalogue::NodeTexts archive{"TagArchive", "", false, {"T1 - a", "T2 - b", "T3 - c"}};
    EXPECT_EQ(catalogue::entriesForNode(archive),
              (std::vector<std::string>{"TagArchive\\T1 - a", "TagArchive\\T2 - b", "TagArchive\\T3 - c"}));
    catalogue::NodeTexts tag{"T2 - b", "TagArchive", true, {}};
    EXPECT_EQ(catalogue::entriesForNode(tag), std::vector<std::string>{"TagArchive\\T2 - b"});
    catalogue::NodeTexts emptyArchive{"Empty", "", false, {}};
    EXPECT_TRUE(catalogue::entriesForNode(emptyArchive).empty());
}

} // namespace
