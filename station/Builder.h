#pragma once
// Changes to a station, made in one transaction over its files: the master catalogue and, when a
// project is named, that project's configuration and runtime databases. commit() makes them
// visible together; a Builder destroyed without commit leaves the station as it was, and removes
// the database files it created. Names are UTF-8. The files' layout is in station/README.md.
#include "platform/DateTime.h"
#include "station/Db.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace station {

// A project's configuration database: the runtime database's name without its final R.
std::string configurationName(const std::string& project);

// Why a name cannot be a project (CC..R, usable as a file name); empty when it can.
std::string projectNameProblem(const std::string& project);

struct Value {
    platform::SysTime time{};
    std::optional<double> value = {}; // nullopt: Null
    std::int64_t quality = 0x80;
    std::int64_t flags = 0;
};

class Builder {
  public:
    using Opener = std::unique_ptr<Db> (*)(const std::string& path);

    // folder: as the SQLite library or driver sees it. master.sqlite is created when missing;
    // project, when not empty, gets its databases and catalogue rows when missing.
    Builder(std::string folder, const std::string& project, Opener open = openDb);
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    void addDatabase(const std::string& name); // a row of the master catalogue, unless there is one
    void addArchive(const std::string& archive);
    void addTag(const std::string& archive, const std::string& tag);
    void setComment(const std::string& archive, const std::string& tag,
                    const std::optional<std::string>& comment);

    // Appends values to a tag (added before); a time stamp the tag already has fails.
    class Values {
      public:
        void add(const Value& value);
        // The latest time stamp the tag had when this began; nullopt when it had none.
        std::optional<platform::SysTime> lastTime() const { return lastTime_; }

      private:
        friend class Builder;
        std::unique_ptr<Statement> insert_;
        std::int64_t tag_ = 0;
        std::int64_t nextId_ = 1;
        std::optional<platform::SysTime> lastTime_;
    };
    Values values(const std::string& archive, const std::string& tag);

    void commit();

    // A writer that keeps adding while programs read the station (tarvello-station live) commits in
    // batches: commitBatch() makes the changes so far visible and ends the transaction, beginBatch()
    // begins the next one. Between batches the writer holds no lock, and a failed batch loses only
    // itself; a Builder destroyed after a batch keeps the committed ones.
    void commitBatch();
    void beginBatch();

  private:
    std::int64_t tagId(const std::string& archive, const std::string& tag);
    void requireProject() const;

    std::string folder_;
    std::string project_;
    std::unique_ptr<Db> db_;
    std::vector<std::string> created_; // files to remove when the changes are dropped
    bool open_ = false;                // a transaction is open
    bool committed_ = false;
};

} // namespace station
