#pragma once
// The export files of old and their CSV twins: each entry's rows go to files of its own, named after
// the entry, split into files of at most kValuesPerFile value lines when asked.
#include "export/Output.h"
#include "platform/Regional.h"
#include "platform/Staging.h"

#include <set>
#include <string>
#include <string_view>

namespace exporting {

class EntryFilesOutput final : public Output {
  public:
    struct Settings {
        std::string exportPath; // the export path's text
        FileFormat format = FileFormat::Text;
        bool split = false;
        bool quality = false;
        std::string caption; // the time zone's, for the text files' header
        platform::Separators separators;
    };

    // The files are written under temporary names of the staging and given their final names when
    // an entry's last file is whole, all together.
    // Removes what runs that died left in the export folder, even when this run writes nothing, and
    // notes the names the folder holds: a name it did not hold has no file to check before an entry
    // is read. On Wine each look-up of a missing name reads the whole folder, which in a folder of
    // thousands of files costs more than the entry's query.
    EntryFilesOutput(Settings settings, platform::Staging& staging);

    std::unique_ptr<EntrySink> entry(const EntryInfo& entry) override;
    std::optional<int> finish(const std::function<bool()>&) override { return 0; }

    // The folder's names as the run found them, case folded as the system folds ASCII letters.
    class FolderNames {
      public:
        explicit FolderNames(const std::string& folder);
        bool has(std::string_view name) const;

      private:
        std::set<std::string> names_;
    };

  private:
    Settings settings_;
    platform::Staging& staging_;
    FolderNames names_;
};

} // namespace exporting
