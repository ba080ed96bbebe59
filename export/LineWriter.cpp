#include "export/LineWriter.h"

#include "datasources/VariantText.h"
#include "export/ExportFormat.h"

#include <algorithm>

namespace exporting {
namespace {

// Room for a line of numbers: its start, the value, a blank and the quality, and CR LF.
constexpr std::size_t kLineRoom = kLineStartMax + 2 * datasources::kNumberTextMax + 3;

} // namespace

LineWriter::LineWriter(platform::Separators separators, std::size_t bufferSize, bool quality)
    : ValueWriter(std::max(bufferSize, 2 * kLineRoom)), lines_(separators), quality_(quality) {}

void LineWriter::create(const std::string& path) {
    file_.close();
    checkPathLength(path);
    file_.create(path);
}

void LineWriter::writeHeader(std::string_view caption) {
    file_.write(headerLine(caption));
}

void LineWriter::writeValueLine(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
                                const datasources::Variant& value, const datasources::Variant& quality) {
    const char decimal = lines_.separators().decimal;
    char* const start = file_.room(kLineRoom);
    char* end = lines_.lineStart(start, row, universal, local);
    char* plain = datasources::formatPlain(value, decimal, end);
    if (plain && quality_) {
        *plain++ = ' ';
        plain = datasources::formatPlain(quality, decimal, plain);
    }
    if (plain) {
        plain[0] = '\r';
        plain[1] = '\n';
        file_.commit(plain + 2);
        return;
    }
    // Text, currency, date, Boolean and decimal values: converted first, so that a conversion error
    // leaves no part of the line behind.
    std::string text = datasources::toTextLenient(value);
    if (quality_) text += ' ' + datasources::toTextLenient(quality);
    file_.commit(end);
    file_.write(text);
    file_.write("\r\n");
}

} // namespace exporting
