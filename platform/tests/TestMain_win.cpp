// The tests' entry point in the Windows build: COM on the main thread while the tests run, as each
// program's entry point holds it.
//
// Under CTest a program's tests run in one Wine process: starting Wine costs more than most tests.
// TARVELLO_TEST_RESULTS names a folder where each test's result goes into a file of its own, which
// CTest shows as that test's (cmake/WineTests.cmake); the program then ends with 0 when every test
// ran, whatever the results.
#include "platform/ComApartment_win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

class ResultFiles : public testing::EmptyTestEventListener {
  public:
    explicit ResultFiles(std::filesystem::path folder) : folder_(std::move(folder)) {
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }

    // The file of a test: its full name, "/" of parameterised names as "~".
    static std::string fileName(const testing::TestInfo& test) {
        std::string name = std::string(test.test_suite_name()) + "." + test.name();
        for (char& c : name)
            if (c == '/') c = '~';
        return name;
    }

    void OnTestEnd(const testing::TestInfo& test) override {
        const testing::TestResult& result = *test.result();
        std::string text = result.Skipped() ? "skipped\n" : result.Failed() ? "failed\n" : "passed\n";
        for (int i = 0; i < result.total_part_count(); ++i) {
            const testing::TestPartResult& part = result.GetTestPartResult(i);
            if (part.passed()) continue;
            text += std::string(part.file_name() ? part.file_name() : "") + ":" +
                    std::to_string(part.line_number()) + ": " + part.message() + "\n";
        }
        text += "(" + std::to_string(result.elapsed_time()) + " ms)\n";
        std::ofstream(folder_ / fileName(test), std::ios::binary) << text;
    }

  private:
    std::filesystem::path folder_;
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    try {
        const platform::ComApartment com;
        const char* results = std::getenv("TARVELLO_TEST_RESULTS");
        if (results) testing::UnitTest::GetInstance()->listeners().Append(new ResultFiles(results));
        const int status = RUN_ALL_TESTS();
        return results ? 0 : status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
