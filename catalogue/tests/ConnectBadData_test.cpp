// Bad data in the configuration database: long comments, control characters everywhere, Cyrillic
// text under either code page, and an archive of 100,000 tags. Texts are read through a real fixture
// station, so that the data layer's reading of long texts is part of what is tested.
#include "catalogue/ArchiveTree.h"
#include "catalogue/tests/TreeFakes.h"
#include "datasources/Command.h"
#include "datasources/Connection.h"
#include "datasources/DataSet.h"
#include "platform/CodePage.h"
#include "station/Fixture.h"
#include "datasources/tests/ScriptedBackend.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>

namespace {

using datasources::Variant;

using treefakes::Names;
using treefakes::Tree;

Tree connect(const std::string& project, datasources::Backend* backend = nullptr) {
    datasources::Connection master("ADOConnection1");
    datasources::Connection tagList("ADOConnection_TagList", backend);
    datasources::Command command("ADOCommand_TagList", tagList);
    datasources::DataSet rows("ADODataSet_TagList");
    Names names;
    Tree tree;
    catalogue::readArchiveTree(project, {tagList, rows}, master, names, tree);
    return tree;
}

// Sets the locale that picks the ANSI code page for the object's life (POSIX only: Windows fixes it
// when the process starts).
class CodePageLocale {
  public:
    explicit CodePageLocale(const char* locale) {
        if (const char* old = std::getenv("LC_ALL")) previous_ = old;
        set(locale);
    }
    ~CodePageLocale() { set(previous_ ? previous_->c_str() : nullptr); }

  private:
    static void set(const char* value) {
#ifndef _WIN32
        if (value)
            setenv("LC_ALL", value, 1);
        else
            unsetenv("LC_ALL");
#else
        (void)value;
#endif
    }
    std::optional<std::string> previous_;
};

struct CommentCase {
    const char* what;
    std::wstring comment;
    std::string label; // after "T - "
};

std::wstring controlsEverywhere(size_t length) {
    std::wstring text;
    for (size_t i = 0; text.size() < length; ++i)
        text += static_cast<wchar_t>(i % 2 ? L'a' + i % 26 : 1 + i % 31);
    return text;
}
std::string cleaned(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text)
        out += c < 32 ? ' ' : static_cast<char>(c);
    return catalogue::trim(out);
}

TEST(ConnectBadData, LongCommentsAndControlCharactersKeepEveryCharacter) {
    const std::wstring boiler = L"\x0422\x0435\x043C\x043F\x0435\x0440\x0430\x0442\x0443\x0440\x0430";
    std::vector<CommentCase> cases = {
        {"10,000 characters with control characters everywhere", controlsEverywhere(10000),
         cleaned(controlsEverywhere(10000))},
        {"only control characters", controlsEverywhere(1).append(L"\r\n\t\x1F"), "No Comment"},
    };
    // Lengths around the data layer's reading in pieces of 2047 characters.
    for (size_t n : {2046u, 2047u, 2048u, 4094u, 4095u}) {
        std::wstring text(n, L'x');
        text.back() = L'y';
        cases.push_back({"long", text, std::string(n - 1, 'x') + "y"});
    }
    std::vector<station::FixtureTag> tags;
    for (size_t i = 0; i < cases.size(); ++i)
        tags.push_back({L"T" + std::to_wstring(i), cases[i].comment});
    tags.push_back({L"Cyr", boiler});
    tags.push_back({L"Name\twith\x01inner", L"x"});
    station::TempStation station({.databases = {}, .projects = {{L"CC_P_1R", {{L"Arc", tags}}}}});

    const Tree tree = connect("CC_P_1R");
    ASSERT_EQ(tree.nodes.size(), 1u);
    const std::vector<std::string>& labels = tree.nodes[0].second;
    ASSERT_EQ(labels.size(), cases.size() + 2);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(labels[i], "T" + std::to_string(i) + " - " + cases[i].label) << cases[i].what;
    // Inner control characters of a name stay: only the ends are trimmed.
    EXPECT_EQ(labels.back(), "Name\twith\x01inner - x");

#ifndef _WIN32
    struct CodePageCase {
        const char* locale;
        std::string label;
    };
    const CodePageCase pages[] = {
        {"en_US.UTF-8", "Cyr - ???????????"}, // 1252 lacks Cyrillic: its default character
        {"ru_RU.UTF-8", "Cyr - \xD2\xE5\xEC\xEF\xE5\xF0\xE0\xF2\xF3\xF0\xE0"},
    };
    for (const CodePageCase& page : pages) {
        CodePageLocale locale(page.locale);
        const Tree again = connect("CC_P_1R");
        EXPECT_EQ(again.nodes[0].second[cases.size()], page.label) << page.locale;
    }
#endif
}

// Through scripted rows: the stand-in's builder inserts tags one query each, too slowly for this many.
TEST(ConnectBadData, ArchiveOf100000TagsIsReadWholeAndInOrder) {
    constexpr int kTags = 100000;
    datasources::testing::ScriptedBackend backend;
    backend.answers[L"Select ARCHIVNAME from PDE#ARCHIVES"] = {{Variant::text(L"Arc")},
                                                               {Variant::text(L"After")}};
    datasources::testing::ScriptedBackend::Rows& rows =
        backend.answers[L"select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE 'Arc'"];
    rows.reserve(kTags);
    for (int i = 0; i < kTags; ++i)
        rows.push_back(
            {Variant::text(L"Tag" + std::to_wstring(i)), i % 3 ? Variant::text(L"c") : Variant::null()});
    backend.answers[L"select VARNAME, COMMENTS from PDE#TAGs WHERE  ARCNAME LIKE 'After'"] = {};

    const auto start = std::chrono::steady_clock::now();
    const Tree tree = connect("CC_Big_1R", &backend);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    std::cout << kTags << " tags read in " << ms << " ms\n";
    ASSERT_EQ(tree.nodes.size(), 2u);
    const std::vector<std::string>& labels = tree.nodes[0].second;
    ASSERT_EQ(labels.size(), static_cast<size_t>(kTags));
    for (int i = 0; i < kTags; ++i) {
        const std::string want = "Tag" + std::to_string(i) + (i % 3 ? " - c" : " - No Comment");
        if (labels[static_cast<size_t>(i)] != want) {
            ADD_FAILURE() << "tag " << i << " reads " << labels[static_cast<size_t>(i)];
            break;
        }
    }
    EXPECT_EQ(tree.nodes[1], (std::pair<std::string, std::vector<std::string>>{"After", {}}));
}

} // namespace
