/*
 * Writes value rows to a UTF-8 CSV file. create writes the byte-order mark and must come before
 * the header and lines. For each row, CsvCells first formats the value and quality cells.
 * writeValueLine then fills buffer room reserved with file_.room: row number, UTC time, local time
 * and cells, joined by the separator that csvSeparator chose. The filled part is then committed.
 * Cells longer than the reserved number room are written after the commit with file_.write.
 */
#include "export/CsvWriter.h"

#include "datasources/VariantText.h"
#include "export/ExportFormat.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>

namespace exporting {
namespace {

// Room for a line of numbers: the row, two times, a value, a quality, four separators and CR LF.
constexpr std::size_t kLineRoom = 3 * datasources::kNumberTextMax + 2 * CsvTimeFormatter::kMax + 4 + 2;

} // namespace

char csvSeparator(const platform::Separators& separators) {
    const char list = separators.list;
    // For example, in a locale whose list and decimal separators are both ',', the list separator
    // would split numbers, so ';' is used.
    const bool splits = list == separators.decimal || list == '\0' ||
                        std::strchr("0123456789.:- EINFA\"\r\n", list) != nullptr;
    if (!splits) return list;
    return separators.decimal == ';' ? ',' : ';';
}

void appendCsvField(std::string& out, std::string_view field, char separator) {
    const char special[] = {separator, '"', '\r', '\n'};
    // A field with no special character is appended unchanged.
    if (field.find_first_of(std::string_view(special, sizeof special)) == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        // Each quote is doubled inside the quotes: a"b becomes "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

CsvWriter::CsvWriter(platform::Separators separators, bool quality, std::size_t bufferSize)
    : ValueWriter(std::max(bufferSize, 2 * kLineRoom)), cells_(separators, quality), universal_(separators),
      local_(separators) {}

void CsvWriter::create(const std::string& path) {
    // Checks the path length after closing and before creating, so a refused path creates nothing.
    file_.close();
    checkPathLength(path);
    file_.create(path);
    file_.write(kUtf8ByteOrderMark);
}

void CsvWriter::writeHeader() {
    const std::string s(1, cells_.separator());
    file_.write("Row" + s + "UTC" + s + "Local" + s + "Value" + (cells_.withQuality() ? s + "Quality" : "") +
                "\r\n");
}

CsvCells::CsvCells(platform::Separators separators, bool quality)
    : decimal_(separators.decimal), separator_(csvSeparator(separators)), quality_(quality) {}

std::string_view CsvCells::cell(const datasources::Variant& v, char* number, std::string& text) const {
    // formatPlain fills the number buffer and returns its end for plain numbers; a null result
    // sends the value down the text path.
    if (char* end = datasources::formatPlain(v, decimal_, number))
        return {number, static_cast<std::size_t>(end - number)};
    // Wide text is used as it is; other values go through lenient text, read as ANSI, then UTF-8,
    // and are quoted if needed.
    const std::wstring wide = v.type() == datasources::VarType::WText
                                  ? v.textValue()
                                  : platform::fromAnsi(datasources::toTextLenient(v));
    text.clear();
    appendCsvField(text, platform::toUtf8(wide), separator_);
    return text;
}

void CsvCells::format(const datasources::Variant& value, const datasources::Variant& quality) {
    value_ = cell(value, numbers_[0], valueText_);
    qualityCell_ = quality_ ? cell(quality, numbers_[1], qualityText_) : std::string_view();
}

void CsvWriter::writeValueLine(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
                               const datasources::Variant& value, const datasources::Variant& quality) {
    // Both cells are formatted before anything is written, so a conversion error leaves no partial
    // row.
    cells_.format(value, quality);
    const std::string_view v = cells_.value(), q = cells_.quality();
    const char separator = cells_.separator();

    char* out = file_.room(kLineRoom);
    out = datasources::formatUnsigned(row, out);
    *out++ = separator;
    out = universal_.format(universal, out);
    *out++ = separator;
    out = local_.format(local, out);
    *out++ = separator;
    // The fast path applies only when both cells fit the number room counted in kLineRoom. Longer
    // text cells are written separately after committing the fixed part.
    if (v.size() <= datasources::kNumberTextMax && q.size() <= datasources::kNumberTextMax) {
        out = std::copy(v.begin(), v.end(), out);
        if (cells_.withQuality()) {
            *out++ = separator;
            out = std::copy(q.begin(), q.end(), out);
        }
        *out++ = '\r';
        *out++ = '\n';
        file_.commit(out);
        return;
    }
    file_.commit(out);
    file_.write(v);
    if (cells_.withQuality()) {
        file_.write(std::string_view(&separator, 1));
        file_.write(q);
    }
    file_.write("\r\n");
}

} // namespace exporting
