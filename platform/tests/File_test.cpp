#include "platform/BufferedFile.h"
#include "platform/DateTime.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/tests/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;
using platform::FileError;
using platform::OutFile;
using platform::testing::readFile;

namespace {

class FileTest : public testing::Test {
  protected:
    void TearDown() override { platform::faults::disarmAll(); }
    std::string path(const std::string& name) const { return folder_.file(name); }
    static unsigned long codeOfCreate(const std::string& p) {
        try {
            OutFile::create(p);
        } catch (const FileError& e) {
            return e.code();
        }
        return 0;
    }
    platform::testing::TempFolder folder_;
};

TEST_F(FileTest, CreateWriteCloseAndEmptyOnRecreate) {
    OutFile f = OutFile::create(path("a.txt"));
    f.write("first\r\n");
    f.close();
    EXPECT_EQ(readFile(path("a.txt")), "first\r\n");
    OutFile g = OutFile::create(path("a.txt"));
    g.write("x");
    g.close();
    EXPECT_EQ(readFile(path("a.txt")), "x");
}

TEST_F(FileTest, MissingFolderIsCode3WithItsText) {
    try {
        OutFile::create(path("missing/a.txt"));
        FAIL() << "created a file in a missing folder";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), 3u);
        EXPECT_STREQ(e.what(), "Invalid filename");
        EXPECT_EQ(e.path(), path("missing/a.txt"));
    }
}

// Access denied (5), as a station meets it: a folder holds the file's name. (A read-only file gives
// the same code, but not to root, who runs the tests here.)
TEST_F(FileTest, PathNamingAFolderIsCode5) {
    fs::create_directories(path("folder.txt"));
    EXPECT_EQ(codeOfCreate(path("folder.txt")), 5u);
}

#ifdef _WIN32
TEST_F(FileTest, FileHeldOpenForWritingIsCode32AndReadersAreAllowed) {
    HANDLE other = CreateFileA(path("held.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(codeOfCreate(path("held.txt")), 32u);
    CloseHandle(other);

    OutFile mine = OutFile::create(path("shared.txt"));
    HANDLE reader = CreateFileA(path("shared.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE) << "another program must be able to read an export file";
    HANDLE writer = CreateFileA(path("shared.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "another program must not write an export file";
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
}
#endif

// On both systems: a file that was never opened, or is closed already, closes without an error and
// without reaching the fault point of a close.
TEST_F(FileTest, ClosingAClosedFileDoesNothing) {
    platform::faults::arm(platform::faults::Point::FileClose, 2, 5);
    OutFile never;
    EXPECT_NO_THROW(never.close());
    OutFile f = OutFile::create(path("a.txt"));
    f.write("a");
    f.close();
    EXPECT_NO_THROW(f.close());
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(platform::faults::calls(platform::faults::Point::FileClose), 1);
    EXPECT_EQ(readFile(path("a.txt")), "a");
}

// abandon() deletes a file that close() has not completed, without writing what is buffered: after
// buffered lines only, after a flush that failed (a full disk: under Windows the file is still open and
// must be closed before it can go), and after a failed close. A file closed whole stays.
TEST_F(FileTest, AbandonDeletesAnUnfinishedFileWithoutWritingItsBuffer) {
    using platform::faults::Point;
    const struct {
        const char* what;
        std::optional<Point> fails; // the first call at this point fails with code 112
        bool closeFirst;            // close() is called before abandon()
        int writes;                 // writes tried
        bool stays;                 // the file is still there afterwards
    } cases[] = {
        {"buffered only", std::nullopt, false, 0, false},
        {"failed flush on close", Point::FileWrite, true, 1, false},
        {"failed close", Point::FileClose, true, 1, false},
        {"closed whole", std::nullopt, true, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::faults::disarmAll();
        if (c.fails) platform::faults::arm(*c.fails, 1, 112);
        {
            platform::BufferedFile file(64);
            file.create(path("a.txt"));
            file.write("buffered\r\n");
            if (c.closeFirst && c.fails) {
                EXPECT_THROW(file.close(), FileError);
            } else if (c.closeFirst) {
                file.close();
            }
            file.abandon();
            EXPECT_FALSE(file.isOpen());
            EXPECT_EQ(platform::faults::calls(Point::FileWrite), c.writes);
        }
        EXPECT_EQ(fs::exists(path("a.txt")), c.stays);
        if (c.stays) {
            EXPECT_EQ(readFile(path("a.txt")), "buffered\r\n");
        }
    }
}

struct InjectedCase {
    platform::faults::Point point;
    int nth;
    unsigned long code;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const InjectedCase& c) {
    return out << "point " << static_cast<int>(c.point) << " call " << c.nth << " code " << c.code;
}

class InjectedFault : public FileTest, public testing::WithParamInterface<InjectedCase> {};

TEST_P(InjectedFault, FailsTheNthCallWithTheChosenCode) {
    const InjectedCase c = GetParam();
    platform::faults::arm(c.point, c.nth, c.code);
    try {
        for (int i = 0; i < 3; ++i) {
            OutFile f = OutFile::create(path("f" + std::to_string(i) + ".txt"));
            f.write("a");
            f.write("b");
            f.close();
        }
        FAIL() << "no failure injected";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(e.what(), std::string(c.text));
        EXPECT_EQ(platform::faults::calls(c.point), c.nth);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Points, InjectedFault,
    testing::Values(InjectedCase{platform::faults::Point::FileCreate, 2, 3, "Invalid filename"},
                    InjectedCase{platform::faults::Point::FileWrite, 3, 112, "I/O error 112"},
                    InjectedCase{platform::faults::Point::FileClose, 1, 5, "File access denied"},
                    InjectedCase{platform::faults::Point::FileWrite, 1, 32, "I/O error 32"},
                    InjectedCase{platform::faults::Point::FileCreate, 3, 101, "Disk full"}));

TEST(FileErrorText, TableOfCodes) {
    const std::pair<unsigned long, const char*> table[] = {{2, "File not found"},
                                                           {3, "Invalid filename"},
                                                           {4, "Too many open files"},
                                                           {5, "File access denied"},
                                                           {100, "Read beyond end of file"},
                                                           {101, "Disk full"},
                                                           {106, "Invalid numeric input"},
                                                           {32, "I/O error 32"},
                                                           {112, "I/O error 112"}};
    for (const auto& [code, text] : table)
        EXPECT_EQ(platform::fileErrorText(code), text) << code;
}

} // namespace
