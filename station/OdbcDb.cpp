/*
 * Implements the station's Db and Statement interfaces over the SQLite ODBC driver. openOdbcDb
 * opens a read-write connection that creates the file when missing. exec runs a one-off statement,
 * while prepare gives an OdbcStatement whose parameters are bound, then executed on the first step
 * and fetched row by row, then reset for reuse. Any DataError from the ODBC layer is thrown again
 * as std::runtime_error with the same message.
 */
#include "datasources/DataError.h"
#include "station/Db.h"
#include "station/Odbc.h"
#include "station/Unicode.h"

#include <map>
#include <stdexcept>

namespace station {
namespace {

std::wstring wide(const std::string& utf8) {
    return station::fromUtf8(utf8);
}

class OdbcStatement : public Statement {
  public:
    OdbcStatement(odbc::Connection& db, const std::string& sql) : statement_(db) {
        std::u16string text = station::toUtf16(wide(sql));
        run(SQLPrepareW(statement_.handle(), reinterpret_cast<SQLWCHAR*>(text.data()),
                        static_cast<SQLINTEGER>(text.size())));
    }

    // The driver is told the addresses of p.integer and p.indicator and reads them at execution,
    // so the params_ entry must stay where it is until then.
    void bind(int index, std::int64_t value) override {
        Param& p = params_[index];
        p.integer = value;
        p.indicator = 0;
        run(SQLBindParameter(statement_.handle(), static_cast<SQLUSMALLINT>(index), SQL_PARAM_INPUT,
                             SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &p.integer, 0, &p.indicator));
    }
    void bind(int index, const std::string& text) override {
        Param& p = params_[index];
        p.text = station::toUtf16(wide(text));
        // The indicator gives the text's length in bytes, not characters: "abc" is bound with 6.
        p.indicator = static_cast<SQLLEN>(p.text.size() * sizeof(char16_t));
        run(SQLBindParameter(statement_.handle(), static_cast<SQLUSMALLINT>(index), SQL_PARAM_INPUT,
                             SQL_C_WCHAR, SQL_WVARCHAR, p.text.size() + 1, 0, p.text.data(), p.indicator,
                             &p.indicator));
    }
    void bindNull(int index) override {
        Param& p = params_[index];
        // A Null is bound as an integer parameter whose indicator is SQL_NULL_DATA; the integer
        // buffer's value is then ignored.
        p.indicator = SQL_NULL_DATA;
        run(SQLBindParameter(statement_.handle(), static_cast<SQLUSMALLINT>(index), SQL_PARAM_INPUT,
                             SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &p.integer, 0, &p.indicator));
    }
    bool step() override {
        // The first step executes the statement and counts its result columns. With no columns, as
        // for an INSERT, every step returns false without fetching.
        if (!executed_) {
            // SQL_NO_DATA: an INSERT or UPDATE that touched no row.
            const SQLRETURN r = SQLExecute(statement_.handle());
            if (r != SQL_NO_DATA) run(r);
            executed_ = true;
            SQLSMALLINT columns = 0;
            run(SQLNumResultCols(statement_.handle(), &columns));
            hasRows_ = columns > 0;
        }
        if (!hasRows_) return false;
        const SQLRETURN r = SQLFetch(statement_.handle());
        if (r == SQL_NO_DATA) return false;
        run(r);
        return true;
    }
    std::int64_t columnInt(int index) override {
        SQLBIGINT value = 0;
        SQLLEN indicator = 0;
        run(SQLGetData(statement_.handle(), static_cast<SQLUSMALLINT>(index + 1), SQL_C_SBIGINT, &value, 0,
                       &indicator));
        // A Null column reads as 0, the same as a stored zero.
        return indicator == SQL_NULL_DATA ? 0 : value;
    }
    void reset() override {
        // The result set is closed but the prepared text and bindings remain, so the next step
        // executes again with whatever parameters are bound by then.
        statement_.close();
        executed_ = false;
    }

  private:
    struct Param {
        SQLBIGINT integer = 0;
        std::u16string text;
        SQLLEN indicator = 0;
    };

    // Callers of this Db catch std::runtime_error, not DataError.
    void run(SQLRETURN r) {
        try {
            statement_.check(r, "ODBC");
        } catch (const datasources::DataError& e) {
            throw std::runtime_error(e.what());
        }
    }

    odbc::Statement statement_;
    std::map<int, Param> params_; // node-based: bound buffers stay where the driver was told they are
    bool executed_ = false;
    bool hasRows_ = false;
};

class OdbcDb : public Db {
  public:
    explicit OdbcDb(const std::string& path) : db_(connect(path)) {}

    void exec(const std::string& sql) override {
        try {
            // Each exec uses a fresh statement handle, freed when it leaves scope.
            odbc::Statement statement(db_);
            statement.execute(wide(sql));
        } catch (const datasources::DataError& e) {
            throw std::runtime_error(e.what());
        }
    }
    std::unique_ptr<Statement> prepare(const std::string& sql) override {
        return std::make_unique<OdbcStatement>(db_, sql);
    }

  private:
    static std::wstring connect(const std::string& path) { return odbc::sqliteConnectionString(path, false); }
    odbc::Connection db_;
};

} // namespace

std::unique_ptr<Db> openOdbcDb(const std::string& path) {
    try {
        return std::make_unique<OdbcDb>(path);
    } catch (const datasources::DataError& e) {
        // Connection failures come out as "cannot open PATH: " followed by the driver's message.
        throw std::runtime_error("cannot open " + path + ": " + e.what());
    }
}

} // namespace station
