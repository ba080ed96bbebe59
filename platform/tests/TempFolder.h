#pragma once
// Files for tests: a folder of the running test's own, and reading back what the code under test
// wrote into it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace platform::testing {

// A folder of the running test's own: empty from the start, removed at the end. Its name holds the
// test's and the process's: CTest runs test processes in parallel, and runs the same test natively
// and under Wine.
class TempFolder {
  public:
    TempFolder() : path_(std::filesystem::temp_directory_path() / name()) { clear(); }
    ~TempFolder() {
        std::error_code ignored;
        // A test may have taken the write permission away, which would keep the folder's files.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A file in the folder, as the code under test takes a path.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Empties the folder, for the next case of a table.
    void clear() const {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }

  private:
    static std::string name() {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "no-test";
        std::replace(name.begin(), name.end(), '/', '_'); // parameterised tests: "Codes/Suite.Name/0"
#ifdef _WIN32
        const long pid = _getpid();
#else
        const long pid = getpid();
#endif
        return "tarvello-" + name + "-" + std::to_string(pid);
    }

    std::filesystem::path path_;
};

// The whole file, byte for byte; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of a text whose every line ends with CR LF, as export files do; `name` names the file
// in the failure when the text does not end so.
inline std::vector<std::string> lines(const std::string& text, const std::string& name) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << name << " does not end with CR LF";
    return out;
}

inline std::vector<std::string> linesOf(const std::filesystem::path& file) {
    return lines(readFile(file), file.string());
}

// The names of the files in a folder, sorted: the order on disk is the file system's.
inline std::vector<std::string> fileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using Files = std::map<std::string, std::string>; // name to bytes

inline Files filesIn(const std::filesystem::path& folder) {
    Files files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files[e.path().filename().string()] = readFile(e.path());
    return files;
}

} // namespace platform::testing
