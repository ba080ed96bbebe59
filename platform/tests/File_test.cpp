#include "platform/BufferedFile.h"
#include "platform/DateTime.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/tests/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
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

// What replacing a file would meet, found before anything is written: a folder of its name, a program
// that holds it without sharing its deletion (under Windows; natively the fault point stands in), a
// read-only file. Readers that share everything do not stop a replacement. The file stays as it was.
TEST_F(FileTest, CheckReplaceableFindsWhatWouldStopARename) {
    std::ofstream(path("a.txt"), std::ios::binary) << "earlier";
    fs::create_directories(path("folder.txt"));
    const auto codeOfCheck = [](const std::string& p) -> unsigned long {
        try {
            platform::checkReplaceable(p);
        } catch (const FileError& e) {
            EXPECT_EQ(e.path(), p);
            EXPECT_EQ(e.operation(), platform::FileOperation::Check);
            return e.code();
        }
        return 0;
    };
    EXPECT_EQ(codeOfCheck(path("missing.txt")), 0u);
    EXPECT_EQ(codeOfCheck(path("a.txt")), 0u);
    EXPECT_EQ(codeOfCheck(path("folder.txt")), 5u);
    platform::faults::arm(platform::faults::Point::FileCheck, 1, 32);
    EXPECT_EQ(codeOfCheck(path("a.txt")), 32u);
    platform::faults::disarmAll();
#ifdef _WIN32
    const struct {
        const char* holder;
        DWORD share;
        unsigned long code;
    } holders[] = {
        {"a reader sharing writing, not deleting", FILE_SHARE_READ | FILE_SHARE_WRITE, 32},
        {"a reader sharing reading only", FILE_SHARE_READ, 32},
        {"a reader sharing everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0},
    };
    for (const auto& h : holders) {
        SCOPED_TRACE(h.holder);
        const HANDLE held =
            CreateFileA(path("a.txt").c_str(), GENERIC_READ, h.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_EQ(codeOfCheck(path("a.txt")), h.code);
        // What the check refuses, the rename would refuse too.
        std::ofstream(path("new.txt"), std::ios::binary) << "new";
        bool renamed = true;
        try {
            platform::replaceFile(path("new.txt"), path("a.txt"));
        } catch (const FileError&) {
            renamed = false;
        }
        CloseHandle(held);
        if (h.code != 0) {
            EXPECT_FALSE(renamed);
        }
        std::ofstream(path("a.txt"), std::ios::binary) << "earlier";
    }
    ASSERT_TRUE(SetFileAttributesA(path("a.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(codeOfCheck(path("a.txt")), 5u) << "read-only";
    SetFileAttributesA(path("a.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
    EXPECT_EQ(readFile(path("a.txt")), "earlier");
}

// Whether a file is there: no for a missing file or folder, an error when the system cannot tell.
TEST_F(FileTest, IsThereTellsNotThereFromCannotTell) {
    std::ofstream(path("a.txt"), std::ios::binary) << "a";
    EXPECT_TRUE(platform::isThere(path("a.txt")));
    EXPECT_FALSE(platform::isThere(path("b.txt")));
    EXPECT_FALSE(platform::isThere(path("missing/b.txt")));
    platform::faults::arm(platform::faults::Point::FileStat, 1, 21); // the device is not ready
    try {
        platform::isThere(path("a.txt"));
        FAIL() << "no error when the system could not tell";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), 21u);
        EXPECT_EQ(e.path(), path("a.txt"));
    }
}

// Every file error names the file and the operation, with the system's text; what() keeps the code's
// text alone, as the window shows it, except for the lock, whose error no caller names.
TEST_F(FileTest, ErrorsNameTheFileAndTheOperation) {
    fs::create_directories(path("folder"));
    const struct {
        platform::FileOperation operation;
        std::string path;
        std::function<void()> fails;
    } cases[] = {
        {platform::FileOperation::Create, path("missing/a.txt"),
         [&] { OutFile::create(path("missing/a.txt")); }},
        {platform::FileOperation::Open, path("none.txt"), [&] { platform::InFile::open(path("none.txt")); }},
        {platform::FileOperation::Rename, path("b.txt"),
         [&] { platform::replaceFile(path("none.txt"), path("b.txt")); }},
        {platform::FileOperation::Check, path("folder"), [&] { platform::checkReplaceable(path("folder")); }},
        {platform::FileOperation::Lock, path("folder"), [&] { platform::FileLock::tryTake(path("folder")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::operationName(c.operation));
        try {
            c.fails();
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_EQ(e.operation(), c.operation);
            EXPECT_EQ(e.path(), c.path);
            const std::string start = "Cannot " + std::string(platform::operationName(c.operation)) + " " +
                                      c.path + ": " + platform::fileErrorText(e.code()) + ". ";
            EXPECT_EQ(e.describe().substr(0, start.size()), start) << e.describe();
            EXPECT_GT(e.describe().size(), start.size()) << "without the system's text";
            EXPECT_EQ(e.what(), c.operation == platform::FileOperation::Lock
                                    ? e.describe()
                                    : platform::fileErrorText(e.code()));
        }
    }
#ifndef _WIN32
    const FileError held(32, "D:\\Data\\a.txt", platform::FileOperation::Rename);
    EXPECT_EQ(held.describe(),
              "Cannot rename D:\\Data\\a.txt: I/O error 32. The process cannot access the file "
              "because it is being used by another process.");
#endif
}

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

// A file written past toDiskEvery goes to the disk on the way, each time that many more bytes were
// written, and once more at its close; a failure there names the file and the flush.
TEST_F(FileTest, ALongFileGoesToTheDiskOnTheWay) {
    using platform::faults::Point;
    platform::faults::disarmAll();
    std::string written;
    {
        platform::BufferedFile file(64);
        file.toDiskEvery(256);
        file.create(path("long.txt"));
        for (int line = 0; line < 300; ++line) {
            const std::string text = "line " + std::to_string(line) + "\r\n";
            file.write(text);
            written += text;
        }
        const int onTheWay = platform::faults::calls(Point::FileFlush);
        EXPECT_GE(onTheWay, 3) << "flushes to the disk before the close";
        EXPECT_LE(onTheWay, static_cast<int>(written.size()) / 256);
        file.closeToDisk();
    }
    EXPECT_EQ(readFile(path("long.txt")), written);

    platform::faults::arm(Point::FileFlush, 2, 112);
    platform::BufferedFile file(64);
    file.toDiskEvery(256);
    file.create(path("failing.txt"));
    try {
        for (int line = 0; line < 100; ++line)
            file.write("a line of text\r\n");
        FAIL() << "the second flush to the disk did not fail";
    } catch (const FileError& e) {
        EXPECT_EQ(e.path(), path("failing.txt"));
        EXPECT_EQ(e.operation(), platform::FileOperation::Flush);
        EXPECT_EQ(e.code(), 112u);
    }
    file.abandon();
    platform::faults::disarmAll();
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
