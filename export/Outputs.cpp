/*
 * Chooses the output for a request's format: the shared wide CSV file for WideCsv, otherwise each
 * entry's own files. Both take the current regional separators, the quality flag and the staging.
 */
#include "export/Outputs.h"

#include "export/EntryFiles.h"
#include "export/WideCsv.h"
#include "platform/Regional.h"

namespace exporting {

std::unique_ptr<Output> outputFor(const ExportRequest& request, std::size_t entries,
                                  const std::string& caption, platform::Staging& staging) {
    if (request.format == FileFormat::WideCsv)
        return std::make_unique<WideOutput>(request.widePath, platform::separators(), request.quality,
                                            staging, entries);
    // Text and Csv both come here. Only this output takes the split setting and the header
    // caption.
    return std::make_unique<EntryFilesOutput>(EntryFilesOutput::Settings{request.exportPath, request.format,
                                                                         request.splitFiles, request.quality,
                                                                         caption, platform::separators()},
                                              staging);
}

} // namespace exporting
