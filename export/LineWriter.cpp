#include "export/LineWriter.h"

#include "datasources/VariantText.h"
#include "export/ExportFormat.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace exporting {
namespace {

// Room for a line of numbers: its start, the value and CR LF.
constexpr std::size_t kLineRoom = kLineStartMax + datasources::kNumberTextMax + 2;

} // namespace

LineWriter::LineWriter(platform::Separators separators, std::size_t bufferSize)
    : lines_(separators), capacity_(std::max(bufferSize, 2 * kLineRoom)), buffer_(new char[capacity_]) {}

LineWriter::~LineWriter() {
    if (!file_.isOpen()) return;
    try {
        flush();
    } catch (...) {
        // A destructor reports nothing; the file is closed below as it stands.
    }
}

void LineWriter::create(const std::string& path) {
    if (file_.isOpen()) close();
    checkPathLength(path);
    used_ = 0;
    file_ = platform::OutFile::create(path);
}

void LineWriter::writeHeader(std::string_view caption) {
    append(headerLine(caption));
}

void LineWriter::writeValueLine(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
                                const datasources::Variant& value) {
    if (capacity_ - used_ < kLineRoom) flush();
    char* const start = buffer_.get() + used_;
    char* end = lines_.lineStart(start, row, universal, local);
    if (char* plain = datasources::formatPlain(value, lines_.separators().decimal, end)) {
        plain[0] = '\r';
        plain[1] = '\n';
        used_ += static_cast<std::size_t>(plain + 2 - start);
        return;
    }
    // Text, currency, date, Boolean and decimal values: converted first, so that a conversion error
    // leaves no part of the line behind.
    const std::string text = datasources::toTextLenient(value);
    used_ += static_cast<std::size_t>(end - start);
    append(text);
    append("\r\n");
}

void LineWriter::close() {
    flush();
    file_.close();
}

void LineWriter::append(std::string_view text) {
    if (text.size() > capacity_ - used_) flush();
    if (text.size() > capacity_) {
        file_.write(text);
        return;
    }
    std::memcpy(buffer_.get() + used_, text.data(), text.size());
    used_ += text.size();
}

void LineWriter::flush() {
    if (!file_.isOpen()) throw std::logic_error("LineWriter: no export file is open");
    // The buffer is given up before the write: after a failed write nothing is written twice.
    const std::size_t size = std::exchange(used_, 0);
    if (size > 0) file_.write(buffer_.get(), size);
}

} // namespace exporting
