#pragma once
// Writes one export file: the header, then value lines, formatted straight into the buffer of a
// platform::BufferedFile. A value line costs no allocation and no locale look-up for the usual values
// (reals, integers, Null); the separators come in once, at construction.
#include "datasources/Variant.h"
#include "export/ExportFormat.h"
#include "export/ValueWriter.h"
#include "platform/BufferedFile.h"
#include "platform/DateTime.h"
#include "platform/Regional.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace exporting {

class LineWriter final : public ValueWriter {
  public:
    static constexpr std::size_t kDefaultBufferSize = platform::BufferedFile::kDefaultCapacity;

    // The buffer holds at least two lines of numbers, whatever bufferSize says. quality: each value
    // line ends with the value's quality code, after a blank.
    explicit LineWriter(platform::Separators separators, std::size_t bufferSize = kDefaultBufferSize,
                        bool quality = false);

    void create(const std::string& path) override;
    void writeHeader(std::string_view caption) override;
    void writeValueLine(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
                        const datasources::Variant& value, const datasources::Variant& quality) override;
    using ValueWriter::writeValueLine;

  private:
    LineFormatter lines_;
    bool quality_;
};

} // namespace exporting
