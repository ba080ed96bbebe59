/*
 * Creates or extends the SQLite files for a station folder. These are master.sqlite and, for a
 * project, a configuration file (the project name without its last R) and a runtime file (the
 * project name), attached as cfg and rt. The constructor opens one write transaction, and
 * archives, tags, comments and values go in through prepared statements, mostly guarded against
 * duplicates. Unless commit is called, the destructor rolls back and deletes the files this
 * Builder created. commitBatch and beginBatch split the work into several transactions, and the
 * files stay once a batch is committed.
 */
#include "station/Builder.h"

#include "station/HostPath.h"
#include "station/RuntimeTables.h"

#include <bit>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace station {
namespace {

using runtime::Tags;
using runtime::Vals;

// Doubles each single quote so the text can stand in a SQL string literal: it's becomes 'it''s'.
// Used for the file paths given to ATTACH.
std::string sqlLiteral(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out.append(c == '\'' ? "''" : std::string(1, c));
    return out + "'";
}

// The error_code overload does not throw; an error while checking yields false.
bool fileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(pathFromUtf8(path), error);
}

} // namespace

// Drops the last character, the runtime name's R: CC_Plant_1R gives CC_Plant_1. Expects a name
// that projectNameProblem accepted.
std::string configurationName(const std::string& project) {
    return project.substr(0, project.size() - 1);
}

// An empty result means the name is acceptable; otherwise the result is the reason.
std::string projectNameProblem(const std::string& project) {
    if (project.size() < 4 || project.compare(0, 2, "CC") != 0 || project.back() != 'R')
        return "a project name begins with CC and ends with R (the runtime database's name), as in "
               "CC_Plant_1R";
    // Bytes are read unsigned, so those of 128 and up, as in UTF-8 letters, pass. Only control
    // characters and the listed ones are refused.
    for (unsigned char c : project)
        if (c < 32 || c == '/' || c == '\\' || c == ':' || c == '"' || c == '*' || c == '?' || c == '<' ||
            c == '>' || c == '|')
            return "a project name is also a file name: no control characters and none of / \\ : \" * ? < > "
                   "|";
    if (project == "CCR") return "a project name needs more than CC and R";
    return {};
}

Builder::Builder(std::string folder, const std::string& project, Opener open)
    : folder_(std::move(folder)), project_(project) {
    // Each file's existence is noted before opening creates it. created_ then lists only files
    // this Builder made, and only those are removed on failure.
    const std::string master = folder_ + "/master.sqlite";
    if (!fileExists(master)) created_.push_back(master);
    std::string config, runtime;
    if (!project_.empty()) {
        // The name is checked before any file is opened, so a bad name leaves the folder
        // untouched.
        if (const std::string problem = projectNameProblem(project_); !problem.empty())
            throw std::runtime_error("--project " + project_ + ": " + problem);
        config = folder_ + "/" + configurationName(project_) + ".sqlite";
        runtime = folder_ + "/" + project_ + ".sqlite";
        for (const std::string* file : {&config, &runtime})
            if (!fileExists(*file)) created_.push_back(*file);
    }
    try {
        db_ = open(master);
        if (!project_.empty()) {
            db_->exec("ATTACH DATABASE " + sqlLiteral(config) + " AS cfg");
            db_->exec("ATTACH DATABASE " + sqlLiteral(runtime) + " AS rt");
        }
        for (const char* schema : {"main", "cfg", "rt"}) {
            if (project_.empty() && std::string(schema) != "main") continue;
            // A negative cache_size is in KiB, so -32768 gives each schema a 32 MiB page cache.
            // synchronous OFF skips syncing to disk while building.
            db_->exec(std::string("PRAGMA ") + schema + ".synchronous = OFF");
            db_->exec(std::string("PRAGMA ") + schema + ".cache_size = -32768");
        }
        // IMMEDIATE takes the write lock at once, so a conflict with another writer shows here
        // rather than on a later write.
        db_->exec("BEGIN IMMEDIATE");
        // Set only after the transaction began, so the destructor issues ROLLBACK only when one is
        // open.
        open_ = true;
        db_->exec(
            "CREATE TABLE IF NOT EXISTS main.sysdatabases (name TEXT NOT NULL, dbid SMALLINT NOT NULL)");
        if (!project_.empty()) {
            db_->exec("CREATE TABLE IF NOT EXISTS cfg.\"PDE#ARCHIVES\" (ARCHIVNAME TEXT)");
            db_->exec(
                "CREATE TABLE IF NOT EXISTS cfg.\"PDE#TAGs\" (VARNAME TEXT, COMMENTS TEXT, ARCNAME TEXT)");
            // The tag query of one archive looks its name up as SQL Server compares it.
            db_->exec("CREATE INDEX IF NOT EXISTS cfg.\"PDE#TAGs_ARCNAME\" ON \"PDE#TAGs\" "
                      "(upper(rtrim(ARCNAME)))");
            db_->exec(Tags::create("rt"));
            db_->exec(Vals::create("rt"));
            // Registers both databases in main.sysdatabases; rerunning on the same folder adds no
            // duplicates.
            addDatabase(configurationName(project_));
            addDatabase(project_);
        }
    } catch (...) {
        // The destructor does not run when the constructor throws, so cleanup happens here. The
        // connection is closed before the files are removed, then the original exception is
        // rethrown.
        db_.reset();
        std::error_code ignored;
        for (const std::string& file : created_)
            std::filesystem::remove(pathFromUtf8(file), ignored);
        throw;
    }
}

Builder::~Builder() {
    // A committed build keeps every file.
    if (committed_) return;
    if (db_ && open_) {
        try {
            db_->exec("ROLLBACK");
        } catch (const std::exception&) {
            // Closing without a commit drops the changes all the same.
        }
        db_.reset();
    }
    std::error_code ignored;
    // The -journal files are SQLite's rollback journals, removed with their databases. After
    // commitBatch created_ is empty, so only the open batch is rolled back and no file is removed.
    for (const std::string& file : created_) {
        std::filesystem::remove(pathFromUtf8(file), ignored);
        std::filesystem::remove(pathFromUtf8(file + "-journal"), ignored);
    }
}

void Builder::requireProject() const {
    if (project_.empty()) throw std::logic_error("Builder: archives and tags need a project");
}

// dbid is one more than the highest, or 1 in an empty table: with 1 and 2 present the new name
// gets 3. The NOT EXISTS guard makes a repeated name a no-op.
void Builder::addDatabase(const std::string& name) {
    // Plain "?" markers throughout: the ODBC driver counts them and knows no numbered ones.
    auto insert = db_->prepare("INSERT INTO main.sysdatabases (name, dbid) SELECT ?, "
                               "(SELECT coalesce(max(dbid), 0) + 1 FROM main.sysdatabases) "
                               "WHERE NOT EXISTS (SELECT 1 FROM main.sysdatabases WHERE name = ?)");
    insert->bind(1, name);
    insert->bind(2, name);
    insert->step();
}

void Builder::addArchive(const std::string& archive) {
    requireProject();
    // The same guard: adding an archive twice keeps one row.
    auto insert = db_->prepare("INSERT INTO cfg.\"PDE#ARCHIVES\" (ARCHIVNAME) SELECT ? WHERE NOT EXISTS "
                               "(SELECT 1 FROM cfg.\"PDE#ARCHIVES\" WHERE ARCHIVNAME = ?)");
    insert->bind(1, archive);
    insert->bind(2, archive);
    insert->step();
}

void Builder::addTag(const std::string& archive, const std::string& tag) {
    requireProject();
    // Makes sure the tag's archive has its row first.
    addArchive(archive);
    auto config = db_->prepare("INSERT INTO cfg.\"PDE#TAGs\" (VARNAME, ARCNAME) SELECT ?, ? WHERE NOT EXISTS "
                               "(SELECT 1 FROM cfg.\"PDE#TAGs\" WHERE VARNAME = ? AND ARCNAME = ?)");
    config->bind(1, tag);
    config->bind(2, archive);
    config->bind(3, tag);
    config->bind(4, archive);
    config->step();
    // INSERT OR IGNORE skips, instead of failing, a row that a constraint of the runtime tag table
    // rejects.
    auto runtime = db_->prepare(std::string("INSERT OR IGNORE INTO rt.") + Tags::table + " (" +
                                Tags::archive + ", " + Tags::name + ") VALUES (?, ?)");
    runtime->bind(1, archive);
    runtime->bind(2, tag);
    runtime->step();
}

void Builder::setComment(const std::string& archive, const std::string& tag,
                         const std::optional<std::string>& comment) {
    requireProject();
    auto update = db_->prepare("UPDATE cfg.\"PDE#TAGs\" SET COMMENTS = ? WHERE VARNAME = ? AND ARCNAME = ?");
    // An empty optional writes NULL. A tag with no configuration row updates nothing, without an
    // error.
    if (comment)
        update->bind(1, *comment);
    else
        update->bindNull(1);
    update->bind(2, tag);
    update->bind(3, archive);
    update->step();
}

std::int64_t Builder::tagId(const std::string& archive, const std::string& tag) {
    auto query = db_->prepare(std::string("SELECT ") + Tags::id + " FROM rt." + Tags::table + " WHERE " +
                              Tags::archive + " = ? AND " + Tags::name + " = ?");
    query->bind(1, archive);
    query->bind(2, tag);
    // Looks only in the runtime table; step returning false means no row matched.
    if (!query->step()) throw std::logic_error("Builder: the tag " + archive + "\\" + tag + " was not added");
    return query->columnInt(0);
}

Builder::Values Builder::values(const std::string& archive, const std::string& tag) {
    requireProject();
    Values values;
    values.tag_ = tagId(archive, tag);
    // Id and time are taken over this tag's rows only. count(*) tells an empty tag apart, since
    // max is then NULL and lastTime_ stays unset.
    auto last = db_->prepare(std::string("SELECT coalesce(max(") + Vals::id + "), 0), count(*), max(" +
                             Vals::time + ") FROM rt." + Vals::table + " WHERE " + Vals::tag + " = ?");
    last->bind(1, values.tag_);
    last->step();
    // Ids continue after the tag's highest one, starting at 1 for a tag with no values.
    values.nextId_ = last->columnInt(0) + 1;
    if (last->columnInt(1) > 0) values.lastTime_ = runtime::fromStoredTime(last->columnInt(2));
    // The markers in the order that Values::add binds them.
    values.insert_ = db_->prepare(std::string("INSERT INTO rt.") + Vals::table + " (" + Vals::written() +
                                  ") VALUES (?, ?, ?, ?, ?, ?)");
    return values;
}

void Builder::Values::add(const Value& v) {
    // One prepared statement serves every value: bound, stepped, then reset for the next.
    Statement& s = *insert_;
    s.bind(1, tag_);
    s.bind(2, runtime::storedTime(v.time));
    s.bind(3, nextId_);
    if (v.value)
        s.bind(4, std::bit_cast<std::int64_t>(*v.value));
    else
        s.bindNull(4);
    s.bind(5, v.quality);
    s.bind(6, v.flags);
    s.step();
    s.reset();
    // The id advances only after the row went in.
    ++nextId_;
}

// committed_ keeps the destructor from rolling back or deleting; the connection is closed here.
void Builder::commit() {
    if (open_) db_->exec("COMMIT");
    open_ = false;
    committed_ = true;
    db_.reset();
}

// Ends the current transaction but keeps the connection open for a following beginBatch.
void Builder::commitBatch() {
    db_->exec("COMMIT");
    open_ = false;
    created_.clear(); // committed: they stay
}

// The destructor rolls this transaction back unless commitBatch or commit ends it.
void Builder::beginBatch() {
    db_->exec("BEGIN IMMEDIATE");
    open_ = true;
}

} // namespace station
