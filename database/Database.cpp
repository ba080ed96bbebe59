/*
 * Opens one ODBC connection, checks or creates the three tables, finds or adds tag rows and reads
 * each tag's exported_to, ending that work with a commit, or with a rollback before rethrowing. A
 * Piece keeps one transaction open across claim() or replace(), then add() and commit(). add()
 * fills a BatchBuilder, and each full batch runs either here on statement_ or on a BatchWriter's
 * thread. That thread must be idle before the Piece commits or rolls back.
 */
#include "database/Database.h"

#include "database/BatchWriter.h"
#include "platform/Text.h"

#include <algorithm>
#include <map>
#include <vector>

namespace database {
namespace {

// A key or unique violation: another run has added the same row first.
bool isConflict(const DbError& e) {
    // SQLSTATE class 23 is an integrity constraint violation; rfind at position 0 tests only the
    // prefix.
    return e.sqlState().rfind("23", 0) == 0;
}

std::string joined(const std::vector<std::string>& names) {
    // Joins with commas: the names a and b give "a, b", and an empty list gives an empty text.
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

} // namespace

Database::Database(const std::string& connectionString)
    : connection_(std::make_unique<Connection>(connectionString)) {
    const std::string name = connection_->dbmsName();
    const std::optional<Dialect> dialect = dialectOf(name);
    if (!dialect)
        throw std::runtime_error("The database is " + name +
                                 ": TarvelloExport writes into PostgreSQL and Microsoft SQL Server only");
    // PostgreSQL's driver puts a SAVEPOINT before each statement of a transaction unless told to roll
    // back the whole transaction on an error, which each piece does anyway: a third of the time of a
    // batch. Unless the connection string says otherwise, connect again so.
    if (*dialect == Dialect::PostgreSql && !hasKey(connectionString, "protocol")) {
        std::string again = connectionString;
        // Trailing ';' and spaces go so that the appended key follows exactly one separator:
        // "DSN=x; " becomes "DSN=x;Protocol=7.4-1".
        while (!again.empty() && (again.back() == ';' || again.back() == ' '))
            again.pop_back();
        connection_.reset();
        connection_ = std::make_unique<Connection>(again + ";Protocol=7.4-1");
    }
    statements_ = statementsFor(*dialect);
    try {
        Statement s(*connection_);
        for (const std::string& sql : statements_.session)
            s.execute(sql);
        connection_->commit();
        checkTables();
    } catch (...) {
        connection_->rollback();
        throw;
    }
}

void Database::checkTables() {
    // The first pass creates what is missing. When that fails with DbError, the loop reads the
    // columns again, and a second failure is thrown. After a creation succeeds, the next pass
    // checks the new tables' columns as well.
    for (int attempt = 0;; ++attempt) {
        std::map<std::string, std::vector<std::string>> present;
        {
            Statement s(*connection_);
            s.execute(statements_.columns);
            while (s.fetch()) {
                const std::optional<std::string> table = s.text(1), column = s.text(2);
                // Lower-cased so that names compare whatever case the catalog reports; each list
                // keeps the query's ordinal order.
                if (table && column)
                    present[platform::asciiLower(*table)].push_back(platform::asciiLower(*column));
            }
        }
        connection_->commit();
        std::vector<const TableShape*> missing;
        for (const TableShape& shape : tableShapes()) {
            const auto found = present.find(shape.name);
            if (found == present.end()) {
                missing.push_back(&shape);
            } else if (found->second != shape.columns) {
                throw std::runtime_error("The table " + std::string(shape.name) + " has the columns " +
                                         joined(found->second) +
                                         ", not those that Tarvello writes: " + joined(shape.columns));
            }
        }
        if (missing.empty()) return;
        try {
            Statement s(*connection_);
            for (const TableShape* shape : missing)
                for (const std::string& sql : statements_.create(shape->name))
                    s.execute(sql);
            connection_->commit();
        } catch (const DbError&) {
            connection_->rollback();
            // Another run may have made them at the same time: look again, once.
            if (attempt > 0) throw;
        }
    }
}

std::int64_t Database::tag(const TagName& name, const std::string& comment) {
    // An insert does not return: the loop runs again and returns the id that the find then sees. A
    // conflict with another run's insert is retried; attempt 20 rethrows, so there are at most 21
    // tries.
    for (int attempt = 0;; ++attempt) {
        try {
            Statement s(*connection_);
            auto bindName = [&] {
                s.bind(name.server);
                s.bind(name.project);
                s.bind(name.archive);
                s.bind(name.tag);
            };
            bindName();
            s.execute(statements_.findTag);
            if (s.fetch()) {
                const std::optional<std::int64_t> id = s.integer(1);
                const std::optional<std::string> stored = s.text(2);
                // The result set is closed before the same statement runs the update.
                s.close();
                if (!id) throw std::runtime_error("tarvello_tags holds a row without tag_id");
                // A comment read as nothing compares unequal to any string, so it is written.
                if (stored != comment) {
                    s.bind(comment);
                    s.bind(*id);
                    s.execute(statements_.updateComment);
                }
                connection_->commit();
                return *id;
            }
            s.close();
            bindName();
            s.bind(comment);
            s.execute(statements_.insertTag);
            connection_->commit();
        } catch (const DbError& e) {
            connection_->rollback();
            if (!isConflict(e) || attempt >= 20) throw;
        } catch (...) {
            connection_->rollback();
            throw;
        }
    }
}

std::optional<platform::SysTime> Database::exportedTo(std::int64_t tagId) {
    std::optional<std::string> text;
    try {
        Statement s(*connection_);
        s.bind(tagId);
        s.execute(statements_.readState);
        if (s.fetch()) text = s.text(1);
        s.close();
        connection_->commit();
    } catch (...) {
        connection_->rollback();
        throw;
    }
    // No state row gives nothing; a row's text is parsed after the commit, outside the try.
    if (!text) return std::nullopt;
    const std::optional<platform::SysTime> t = parseTime(*text);
    if (!t) throw std::runtime_error("tarvello_state holds an exported_to that is not a time: " + *text);
    return t;
}

// Piece ---------------------------------------------------------------------------------------------

void execute(Statement& statement, Batch& batch) {
    for (std::string& p : batch.parameters)
        statement.bindAscii(std::move(p));
    statement.execute(batch.sql);
}

Piece::Piece(Database& database, std::int64_t tagId, BatchWriter* writer)
    : database_(database), tagId_(tagId), writer_(writer), statement_(database.connection()),
      batch_(database.statements(), tagId) {}

Piece::~Piece() {
    rollback();
}

void Piece::rollback() {
    if (!open_) return;
    open_ = false;
    // The writer goes idle first, so no batch runs on the connection during or after the rollback.
    if (writer_) writer_->discard();
    database_.connection().rollback();
}

bool Piece::claim(std::optional<platform::SysTime> from, platform::SysTime to) {
    const Statements& s = database_.statements();
    // The tag row's lock makes another run's claim of the same tag wait here until this
    // transaction ends.
    statement_.execute(s.lockTag(tagId_));
    try {
        if (!from) {
            statement_.execute(s.insertState(tagId_, to));
            return true;
        }
        if (statement_.execute(s.updateState(tagId_, *from, to)) == 1) return true;
    } catch (const DbError& e) {
        // A conflict means another run inserted the state row first; any other error is thrown
        // with the piece still open.
        if (!isConflict(e)) throw;
    }
    // Reached also when the update changed no row because exported_to no longer equals from.
    rollback();
    return false;
}

void Piece::replace(platform::SysTime start, platform::SysTime end) {
    // After the lock, the delete sees what another run's piece of the tag committed meanwhile.
    statement_.execute(database_.statements().lockTag(tagId_));
    statement_.execute(database_.statements().deleteValues(tagId_, start, end));
}

void Piece::add(platform::SysTime utc, std::optional<double> value, std::optional<std::int64_t> quality) {
    batch_.add(utc, value, quality);
    if (batch_.full()) flush();
}

void Piece::flush() {
    if (batch_.rows() == 0) return;
    Batch batch = batch_.take();
    // Counted when sent: with a writer, a batch may still fail, and drain() in commit() then
    // throws.
    values_ += batch.rows;
    if (writer_)
        writer_->send(std::move(batch));
    else
        execute(statement_, batch);
}

std::int64_t Piece::commit() {
    // Order matters: the last batch is flushed, every queued batch executed, and only then the
    // transaction committed.
    flush();
    if (writer_) writer_->drain();
    database_.connection().commit();
    // Marked closed only after the commit succeeds; if the commit throws, the destructor still
    // rolls back.
    open_ = false;
    return values_;
}

} // namespace database
