/*
 * Tests for LineWriter, which creates a file, writes a header and numbered value lines through a
 * buffer of a chosen size, and closes it. Each test compares the file's bytes with the header from
 * headerLine followed by the lines that valueLine builds from the same formatters. The tests cover
 * buffer sizes, switching to a second file, dropping the writer without close(), a value that
 * fails to convert, an over-long path, and file operations failed one by one through the fault
 * points.
 */
#include "export/LineWriter.h"

#include "datasources/VariantText.h"
#include "export/ExportFormat.h"
#include "export/tests/LineText.h"
#include "platform/Faults.h"
#include "platform/tests/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace fs = std::filesystem;
using datasources::Variant;
using exporting::LineWriter;
using platform::LocalTime;
using platform::SysTime;
using platform::testing::readFile;

namespace {

// The writer and valueLine get the same separators, so written and expected lines agree whatever
// the two characters are.
constexpr platform::Separators kSeparators{':', ','};
const char* const kCaption = " GMT(+03:00) ";

class LineWriterTest : public testing::Test {
  protected:
    // A test that stops partway, such as a failed ASSERT in the fault loop, would otherwise leave
    // a fault armed for the tests that follow.
    void TearDown() override { platform::faults::disarmAll(); }
    std::string path(const std::string& name) const { return folder_.file(name); }
    platform::testing::TempFolder folder_;
};

// A mix of the values an archive returns: reals of every size, integers, Null, text (one longer
// than any buffer) and a value that the system converts.
std::vector<Variant> sampleValues() {
    std::vector<Variant> values;
    // With i % 6 picking the kind, the 3000 values cycle through the six cases; case 4 gives huge
    // reals, for example i = 4 gives 1e300 / 5 = 2e299.
    for (int i = 0; i < 3000; ++i) {
        switch (i % 6) {
        case 0:
            values.push_back(Variant::real(20.0 + i / 7.0));
            break;
        case 1:
            values.push_back(Variant::real(-1e-7 * i));
            break;
        case 2:
            values.push_back(Variant::int32(i));
            break;
        case 3:
            values.push_back(Variant::null());
            break;
        case 4:
            values.push_back(Variant::real(1e300 / (i + 1)));
            break;
        default:
            values.push_back(Variant::text(i == 5 ? std::wstring(5000, L'x') : L"text"));
            break;
        }
    }
    // This is appended after the loop, so the vector holds 3001 values and the last line goes
    // through toTextLenient.
    values.push_back(Variant::boolean(false));
    return values;
}

// From 2008-11-05 07:00 UTC on, 1001 ms apart; local time three hours east.
SysTime universalOf(std::size_t i) {
    // A step of 1001 ms changes both the seconds and the milliseconds on each line: i = 1 gives
    // 07:00:01.001 and i = 2 gives 07:00:02.002.
    return std::chrono::sys_days{std::chrono::year{2008} / 11 / 5} + std::chrono::hours{7} +
           platform::Milliseconds{static_cast<std::int64_t>(i) * 1001};
}
LocalTime localOf(std::size_t i) {
    // The offset of -180 minutes gives the local time three hours east, which matches the
    // GMT(+03:00) caption.
    return platform::localAt(universalOf(i), std::chrono::minutes{-180});
}

// What the file must hold: the header and each line as valueLine builds it.
std::string expectedFile(const std::vector<Variant>& values) {
    std::string want = exporting::headerLine(kCaption);
    for (std::size_t i = 0; i < values.size(); ++i)
        want += exporting::testing::valueLine(i + 1, universalOf(i), localOf(i), values[i], kSeparators);
    return want;
}

// Buffers from the smallest the writer takes to the default: lines straddle every flush point.
TEST_F(LineWriterTest, WritesTheSameBytesWhateverTheBufferSize) {
    const std::vector<Variant> values = sampleValues();
    const std::string want = expectedFile(values);
    // Size 1 flushes on every byte, and 4099 is not a round size, so flushes fall at shifting
    // places inside lines.
    for (std::size_t size :
         {std::size_t{1}, std::size_t{300}, std::size_t{4099}, LineWriter::kDefaultBufferSize}) {
        {
            // The inner scope destroys the writer before the file is read back.
            LineWriter writer(kSeparators, size);
            writer.create(path("a.txt"));
            writer.writeHeader(kCaption);
            for (std::size_t i = 0; i < values.size(); ++i)
                writer.writeValueLine(i + 1, universalOf(i), localOf(i), values[i]);
            writer.close();
            EXPECT_FALSE(writer.isOpen());
        }
        ASSERT_EQ(readFile(path("a.txt")), want) << "buffer of " << size;
    }
}

TEST_F(LineWriterTest, CreatingTheNextFileClosesThePrevious) {
    LineWriter writer(kSeparators);
    writer.create(path("base.txt"));
    writer.writeHeader(kCaption);
    writer.writeValueLine(1, universalOf(0), localOf(0), Variant::real(1.5));
    // The writer is still open on base.txt here, so create() must finish and close that file
    // before it opens the second one.
    writer.create(path("base#_1.txt"));
    writer.writeHeader(kCaption);
    writer.writeValueLine(2, universalOf(1), localOf(1), Variant::real(2.5));
    writer.close();
    EXPECT_EQ(readFile(path("base.txt")), exporting::headerLine(kCaption) +
                                              exporting::testing::valueLine(1, universalOf(0), localOf(0),
                                                                            Variant::real(1.5), kSeparators));
    EXPECT_EQ(readFile(path("base#_1.txt")),
              exporting::headerLine(kCaption) + exporting::testing::valueLine(2, universalOf(1), localOf(1),
                                                                              Variant::real(2.5),
                                                                              kSeparators));
}

// A run that ends by an error (of the data layer, say) leaves its file without close(): every line
// written so far must be in it.
TEST_F(LineWriterTest, LinesWrittenBeforeAnErrorAreKept) {
    const std::vector<Variant> values = sampleValues();
    {
        // No close() is called: the destructor at the end of this scope must flush the buffered
        // lines.
        LineWriter writer(kSeparators);
        writer.create(path("a.txt"));
        writer.writeHeader(kCaption);
        for (std::size_t i = 0; i < values.size(); ++i)
            writer.writeValueLine(i + 1, universalOf(i), localOf(i), values[i]);
    }
    EXPECT_EQ(readFile(path("a.txt")), expectedFile(values));
}

TEST_F(LineWriterTest, AValueThatCannotBeConvertedLeavesNoPartOfItsLine) {
    LineWriter writer(kSeparators);
    writer.create(path("a.txt"));
    writer.writeHeader(kCaption);
    writer.writeValueLine(1, universalOf(0), localOf(0), Variant::real(1.5));
    EXPECT_THROW(writer.writeValueLine(2, universalOf(1), localOf(1), Variant::date(1e300)),
                 datasources::VariantError);
    writer.close();
    EXPECT_EQ(readFile(path("a.txt")), exporting::headerLine(kCaption) +
                                           exporting::testing::valueLine(1, universalOf(0), localOf(0),
                                                                         Variant::real(1.5), kSeparators));
}

TEST_F(LineWriterTest, TooLongAPathIsRefusedBeforeAnythingIsCreated) {
    // The 260-character name alone is longer than the limit. The folder must stay empty, so the
    // length is checked before any create call reaches the file system.
    const std::string name = std::string(260, 'x') + ".txt";
    LineWriter writer(kSeparators);
    EXPECT_THROW(writer.create(path(name)), exporting::PathTooLongError);
    EXPECT_FALSE(writer.isOpen());
    EXPECT_TRUE(fs::is_empty(folder_.path()));
}

// Every create, write and close of a file, failed in turn: the failure comes out as the FileError it
// is, with its code and the file's path, from the call that hit it.
TEST_F(LineWriterTest, EveryFileFailureSurfacesWithItsCode) {
    const std::vector<Variant> values = sampleValues();
    const auto run = [&] {
        // The buffer size is fixed so that every run makes the same sequence of calls, and call n
        // in the counting run is the same call n in a failing run.
        LineWriter writer(kSeparators, 4096);
        writer.create(path("a.txt"));
        writer.writeHeader(kCaption);
        for (std::size_t i = 0; i < values.size(); ++i)
            writer.writeValueLine(i + 1, universalOf(i), localOf(i), values[i]);
        writer.close();
    };
    using platform::faults::Point;
    for (Point point : {Point::FileCreate, Point::FileWrite, Point::FileClose}) {
        // Armed with nth 0, the run fails nothing and only counts the calls to this point. That
        // count sets how many failing runs follow.
        platform::faults::arm(point, 0, 0);
        run();
        const int calls = platform::faults::calls(point);
        ASSERT_GT(calls, 0);
        for (int nth = 1; nth <= calls; ++nth) {
            // Fail only the nth call, with code 112. The resulting FileError must carry that code
            // and the path of the file.
            platform::faults::arm(point, nth, 112);
            try {
                run();
                ADD_FAILURE() << "no error from call " << nth;
            } catch (const platform::FileError& e) {
                EXPECT_EQ(e.code(), 112u) << nth;
                EXPECT_EQ(e.path(), path("a.txt")) << nth;
            }
        }
        // Disarm before the next point, so that the fault on this point cannot fire during the
        // next point's runs.
        platform::faults::disarmAll();
    }
}

} // namespace
