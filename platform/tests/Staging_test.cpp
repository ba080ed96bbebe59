// Files written under temporary names: nothing under a final name before it is whole, an earlier file
// of that name untouched until then, and what dead runs left removed by the next run into the folder,
// while the files of a run that is alive stay.
#include "platform/BufferedFile.h"
#include "platform/Faults.h"
#include "platform/File.h"
#include "platform/Staging.h"
#include "platform/tests/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using platform::testing::fileNames;
using platform::testing::readFile;

class StagingTest : public testing::Test {
  protected:
    std::string path(const std::string& name) const { return folder_.file(name); }
    // The folder as the export path makes it: with its separator.
    std::string folder() const { return path(""); }
    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(folder_.path() / name, std::ios::binary) << bytes;
    }
    void write(const std::string& at, const std::string& bytes) const {
        platform::BufferedFile f;
        f.create(at);
        f.write(bytes);
        f.closeToDisk();
    }
    platform::testing::TempFolder folder_;
};

TEST_F(StagingTest, AFileTakesItsNameOnlyWhenPublishedAndAnEarlierOneStaysUntilThen) {
    put("a.txt", "earlier");
    platform::Staging staging;
    {
        platform::StagedFiles files(staging);
        const std::string a = files.add(path("a.txt")), b = files.add(path("b.txt"));
        write(a, "new a");
        write(b, "new b");
        EXPECT_EQ(readFile(path("a.txt")), "earlier");
        EXPECT_FALSE(platform::exists(path("b.txt")));
        files.publish();
    }
    EXPECT_EQ(readFile(path("a.txt")), "new a");
    EXPECT_EQ(readFile(path("b.txt")), "new b");
    {
        platform::StagedFiles files(staging);
        write(files.add(path("a.txt")), "given up");
    }
    EXPECT_EQ(readFile(path("a.txt")), "new a");
    // Only the run's mark is left while the run lives, and nothing once it has ended.
    EXPECT_EQ(fileNames(folder_.path()).size(), 3u);
}

TEST_F(StagingTest, TheNextRunRemovesWhatDeadRunsLeftAndNothingOfALiveOne) {
    // A run that died after its first file, one that died while setting its mark, and a live one.
    put("~Tarvello-dead1.lock", "");
    put("~Tarvello-dead1-1.tmp", "cut off");
    put("~Tarvello-dead1-2.tmp", "whole");
    put("~Tarvello-dead2.lock", "");
    std::optional<platform::FileLock> alive = platform::FileLock::tryTake(path("~Tarvello-alive.lock"));
    ASSERT_TRUE(alive);
    put("~Tarvello-alive-1.tmp", "being written");
    put("data.txt", "the user's");

    EXPECT_FALSE(platform::FileLock::tryTake(path("~Tarvello-alive.lock"))) << "a held mark was taken";
    EXPECT_EQ(platform::removeDeadRunsFiles(folder()), 2);
    EXPECT_EQ(fileNames(folder_.path()),
              (std::vector<std::string>{"data.txt", "~Tarvello-alive-1.tmp", "~Tarvello-alive.lock"}));

    alive.reset(); // the process holding it ended
    {
        platform::Staging staging;
        platform::StagedFiles files(staging);
        write(files.add(path("b.txt")), "b");
        files.publish();
    }
    EXPECT_EQ(fileNames(folder_.path()), (std::vector<std::string>{"b.txt", "data.txt"}));
}

TEST_F(StagingTest, AFileThatCannotBeReplacedFailsBeforeAnythingIsWritten) {
    platform::Staging staging;
    platform::StagedFiles files(staging);
    try {
        files.add(path("missing/a.txt"));
        FAIL() << "staged a file in a missing folder";
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.code(), 3u);
        EXPECT_EQ(e.path(), path("missing/a.txt"));
    }
    std::filesystem::create_directory(folder_.path() / "folder.txt");
    try {
        files.add(path("folder.txt"));
        FAIL() << "staged a file over a folder";
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.code(), 5u);
    }
}

// A tag's files take their final names as one step: a failure at any rename, or where the system cannot
// tell whether a file is there, leaves every name with the file it had before. The earlier files: the
// first two of three (the third is new) and a fourth part that the new files make obsolete.
TEST_F(StagingTest, PublishingIsOneStepWhicheverRenameFails) {
    using platform::faults::Point;
    using platform::testing::Files;
    using platform::testing::filesIn;
    const Files before = {
        {"a.txt", "old a"}, {"a#_1.txt", "old 1"}, {"a#_3.txt", "old 3"}, {"b.txt", "other"}};
    const Files after = {
        {"a.txt", "new a"}, {"a#_1.txt", "new 1"}, {"a#_2.txt", "new 2"}, {"b.txt", "other"}};
    // Publishes into a folder as `before`; false when publish() failed.
    const auto publish = [&] {
        folder_.clear();
        for (const auto& [name, bytes] : before)
            put(name, bytes);
        platform::Staging staging;
        platform::StagedFiles files(staging);
        for (const char* name : {"a.txt", "a#_1.txt", "a#_2.txt"})
            write(files.add(path(name)), after.at(name));
        files.retire(path("a#_3.txt"));
        try {
            files.publish();
        } catch (const platform::FileError& e) {
            EXPECT_EQ(e.path().substr(0, folder().size()), folder()) << e.path();
            EXPECT_EQ(e.path().find("~Tarvello"), std::string::npos)
                << "names a temporary file: " << e.path();
            return false;
        }
        return true;
    };
    platform::faults::disarmAll();
    ASSERT_TRUE(publish());
    ASSERT_EQ(filesIn(folder_.path()), after);
    const int renames = platform::faults::calls(Point::FileRename),
              looks = platform::faults::calls(Point::FileStat);
    EXPECT_EQ(renames, 6) << "three set aside, three moved in";

    for (const auto& [point, clean] :
         {std::pair{Point::FileRename, renames}, std::pair{Point::FileStat, looks}})
        for (int n = 1;; ++n) {
            SCOPED_TRACE("point " + std::to_string(static_cast<int>(point)) + " call " + std::to_string(n));
            platform::faults::disarmAll();
            platform::faults::arm(point, n, 32);
            const bool published = publish();
            platform::faults::disarmAll();
            if (published) {
                EXPECT_EQ(filesIn(folder_.path()), after);
                EXPECT_EQ(n - 1, clean) << "faults fired";
                break;
            }
            EXPECT_EQ(filesIn(folder_.path()), before) << "names changed by a failed publish";
            if (n > clean) {
                ADD_FAILURE() << "publish failed past its last call";
                break;
            }
        }
}

// An earlier file set aside that cannot be deleted once the new ones have their names (a program holds
// it, sharing its deletion) stays under the run's temporary name, out of the way, until the next run's
// sweep.
TEST_F(StagingTest, AnEarlierFileThatCannotBeDeletedGoesWithTheNextRunsSweep) {
    put("a.txt", "old a");
    put("a#_1.txt", "old 1");
    {
        platform::Staging staging;
        platform::StagedFiles files(staging);
        write(files.add(path("a.txt")), "new a");
        files.retire(path("a#_1.txt"));
        platform::faults::arm(platform::faults::Point::FileRemove, 1, 32);
        files.publish();
        EXPECT_EQ(platform::faults::calls(platform::faults::Point::FileRemove), 1);
        platform::faults::disarmAll();
    }
    const std::vector<std::string> left = fileNames(folder_.path());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], "a.txt");
    EXPECT_EQ(left[1].substr(0, 10), "~Tarvello-");
    EXPECT_EQ(readFile(path(left[1])), "old 1");
    EXPECT_EQ(platform::removeDeadRunsFiles(folder()), 1);
    EXPECT_EQ(fileNames(folder_.path()), std::vector<std::string>{"a.txt"});
}

TEST_F(StagingTest, FolderOfAPathAsTheExportPathsMakeThem) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {{"D:\\Data\\a.txt", "D:\\Data\\"},
                 {"C:\\a.txt", "C:\\"},
                 {"C:a.txt", "C:"},
                 {"a.txt", ""},
                 {"/tmp/x/a", "/tmp/x/"}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::folderOf(c.path), c.folder) << c.path;
}

} // namespace
