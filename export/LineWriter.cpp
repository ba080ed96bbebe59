#include "export/LineWriter.h"

#include "datasources/VariantText.h"
#include "export/ExportFormat.h"

#include <algorithm>

namespace exporting {
namespace {

// Room for a line of numbers: its start, the value and CR LF.
constexpr std::size_t kLineRoom = kLineStartMax + datasources::kNumberTextMax + 2;

} // namespace

LineWriter::LineWriter(platform::Separators separators, std::size_t bufferSize)
    : lines_(separators), file_(std::max(bufferSize, 2 * kLineRoom)) {}

void LineWriter::create(const std::string& path) {
    file_.close();
    checkPathLength(path);
    file_.create(path);
}

void LineWriter::writeHeader(std::string_view caption) {
    file_.write(headerLine(caption));
}

void LineWriter::writeValueLine(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
                                const datasources::Variant& value) {
    char* const start = file_.room(kLineRoom);
    char* end = lines_.lineStart(start, row, universal, local);
    if (char* plain = datasources::formatPlain(value, lines_.separators().decimal, end)) {
        plain[0] = '\r';
        plain[1] = '\n';
        file_.commit(plain + 2);
        return;
    }
    // Text, currency, date, Boolean and decimal values: converted first, so that a conversion error
    // leaves no part of the line behind.
    const std::string text = datasources::toTextLenient(value);
    file_.commit(end);
    file_.write(text);
    file_.write("\r\n");
}

} // namespace exporting
