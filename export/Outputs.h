#pragma once
// The output that a request's format asks for: each entry's own files, or the wide file.
#include "export/ExportRequest.h"
#include "export/Output.h"
#include "platform/Staging.h"

#include <memory>
#include <string>

namespace exporting {

// For a run of `entries` entries. caption: the time zone's, for the text files' header. Errors of a path
// that cannot be written name the file.
std::unique_ptr<Output> outputFor(const ExportRequest& request, std::size_t entries,
                                  const std::string& caption, platform::Staging& staging);

} // namespace exporting
