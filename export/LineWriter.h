#pragma once
// Writes one export file: the header, then value lines, formatted straight into a large buffer that
// goes to the file when it fills and on close. A value line costs no allocation and no locale
// look-up for the usual values (reals, integers, Null); the separators come in once, at construction.
#include "datasources/Variant.h"
#include "export/ExportFormat.h"
#include "platform/DateTime.h"
#include "platform/File.h"
#include "platform/Regional.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace exporting {

class LineWriter {
  public:
    static constexpr std::size_t kDefaultBufferSize = 256 * 1024;

    explicit LineWriter(platform::Separators separators, std::size_t bufferSize = kDefaultBufferSize);
    // Writes what is buffered and closes the file, ignoring errors: a run that ends by an error keeps
    // every line it wrote. Call close() to learn of errors.
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // Closes the open file, if any, then creates (or empties) the file at an ANSI path. A path of 260
    // characters or more is refused with PathTooLongError before anything is created.
    void create(const std::string& path);
    void writeHeader(std::string_view caption);
    void writeValueLine(std::uint64_t row, platform::SysTime universal, platform::LocalTime local,
                        const datasources::Variant& value);
    // Writes what is buffered and closes the file; failures are platform::FileError.
    void close();
    bool isOpen() const { return file_.isOpen(); }
    const std::string& path() const { return file_.path(); }

  private:
    void append(std::string_view text);
    void flush();

    LineFormatter lines_;
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    platform::OutFile file_;
};

} // namespace exporting
