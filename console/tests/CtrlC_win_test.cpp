// Ctrl+C pressed in the console of a running TarvelloExport.exe: the run stops after the row being written,
// with status 130; the file being written goes, an earlier file of its name stays as it was, and the
// files finished before it stay.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "console/tests/Program.h"
#include "platform/tests/TempFolder.h"
#include "station/Fixture.h"

namespace console {
namespace {

namespace fs = std::filesystem;

// The program in a console of its own, as a person would start it.
class ProgramInConsole : public testing::StartedProgram {
  public:
    explicit ProgramInConsole(const std::vector<std::wstring>& args)
        : StartedProgram(args, CREATE_NEW_CONSOLE) {}

    // Ctrl+C in the program's console: every process attached to it gets the signal, this one aside.
    bool pressCtrlC() const {
        FreeConsole();
        if (!AttachConsole(id())) return false;
        SetConsoleCtrlHandler(nullptr, TRUE);
        const bool sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        FreeConsole();
        SetConsoleCtrlHandler(nullptr, FALSE);
        return sent;
    }
};

TEST(CtrlC, EndsTheRunWithStatus130DeletingTheFileBeingWritten) {
    // T1's 400000 values take the program a good part of a second to write; T0's two come first.
    const platform::SysTime start = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
    std::vector<station::FixtureValue> many(400'000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = {start + platform::Milliseconds{static_cast<std::int64_t>(i) * 1000},
                   static_cast<double>(i)};
    station::TempStation station({.databases = {},
                                  .projects = {{L"CC_P_1R",
                                                {{L"Arc",
                                                  {{L"T0", L"first", station::everySecond(start, {1.0, 2.0})},
                                                   {L"T1", L"big", many}}}}}}});
    platform::testing::TempFolder folder;
    const fs::path first = folder.path() / "Arc#T0 - first.txt";
    const fs::path big = folder.path() / "Arc#T1 - big.txt";

    // An earlier export's file of the big one's name.
    std::ofstream(big, std::ios::binary) << "earlier\r\n";
    const auto temporaries = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(folder.path()))
            n += e.path().extension() == ".tmp";
        return n;
    };

    ProgramInConsole program(
        {L"--tag", L"Arc", L"--from", L"2023-12-31", L"--span", L"99d", L"--out", folder.path().wstring()});
    ASSERT_TRUE(program.started());
    // Ctrl+C once the first file has its name and the big one is being written under a temporary one.
    while (program.running() && !(fs::exists(first) && temporaries() > 0))
        Sleep(2);
    ASSERT_TRUE(program.running()) << "the program ended before its second file";
    ASSERT_TRUE(program.pressCtrlC());

    EXPECT_EQ(program.status(30'000), 130u);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(platform::testing::readFile(big), "earlier\r\n");
    EXPECT_EQ(platform::testing::fileNames(folder.path()),
              (std::vector<std::string>{"Arc#T0 - first.txt", "Arc#T1 - big.txt"}));
}

} // namespace
} // namespace console
