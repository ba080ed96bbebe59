/*
 * Wraps the ODBC C API for the station's SQLite files: one process-wide environment handle,
 * Connection and Statement handles that free themselves, and checks that turn a failing return
 * code into a DataError with the driver's shortened diagnostic. Connection strings embed the file
 * path as a percent-encoded file: URI. Each Statement::execute bumps a process-wide atomic
 * counter, which statementsExecuted reports.
 */
#include "station/Odbc.h"

#include "datasources/DataError.h"
#include "station/Db.h"
#include "station/Unicode.h"

#include <atomic>

namespace station::odbc {

using datasources::DataError;
namespace {

std::atomic<long long> executed{0};

SQLHENV environment() {
    // The environment is allocated once and never freed. Its ODBC 3 version is set before any
    // connection handle is allocated from it.
    static SQLHENV env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            throw DataError("ODBC is not available: no environment handle");
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return h;
    }();
    return env;
}

// ODBC takes input text as non-const SQLWCHAR*. This casts the UTF-16 buffer without copying, so
// the string must outlive the call.
SQLWCHAR* sqlText(const std::u16string& text) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str()));
}

// "[unixODBC][SQLite]no such table: x (1)" -> "no such table: x"
std::wstring shorten(std::wstring text) {
    // Strips leading bracketed tags one at a time: "[unixODBC][SQLite]no..." loses "[unixODBC]",
    // then "[SQLite]". A "[" with no "]" ends the loop.
    while (!text.empty() && text.front() == L'[') {
        const auto close = text.find(L']');
        if (close == std::wstring::npos) break;
        text.erase(0, close + 1);
    }
    if (!text.empty() && text.back() == L')') {
        // Drops a trailing " (N)" only when the characters between "(" and the final ")" are all
        // digits or minus signs and there is at least one. "x (1)" becomes "x", while "x ()" and
        // "x (a)" stay as they are.
        const auto open = text.rfind(L" (");
        if (open != std::wstring::npos &&
            text.find_first_not_of(L"-0123456789", open + 2) == text.size() - 1 && open + 3 < text.size())
            text.erase(open);
    }
    return text;
}

} // namespace

std::wstring message(SQLSMALLINT handleType, SQLHANDLE handle) {
    SQLWCHAR state[6];
    SQLINTEGER native = 0;
    SQLWCHAR text[1024];
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetDiagRecW(handleType, handle, 1, state, &native, text,
                                       static_cast<SQLSMALLINT>(sizeof text / sizeof text[0]), &length);
    if (!succeeded(r)) return {};
    // When the message was cut to fit the 1024-character buffer, length still reports its full
    // size, so it is clamped to 1023, the characters actually stored before the terminator.
    if (length > static_cast<SQLSMALLINT>(sizeof text / sizeof text[0]) - 1)
        length = static_cast<SQLSMALLINT>(sizeof text / sizeof text[0]) - 1;
    std::u16string wide(reinterpret_cast<const char16_t*>(text), static_cast<std::size_t>(length));
    return shorten(fromUtf16(wide));
}

void check(SQLRETURN r, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view what) {
    if (succeeded(r)) return;
    std::wstring text = message(handleType, handle);
    // With no diagnostic, the message names the call and the raw return code, for example
    // "SQLFetch failed (ODBC code -1)".
    if (text.empty())
        text = std::wstring(what.begin(), what.end()) + L" failed (ODBC code " + std::to_wstring(r) + L")";
    throw DataError(text);
}

std::wstring sqliteConnectionString(std::string_view utf8Path, bool readOnly) {
    // file: URIs take the path percent-encoded; a drive letter needs the authority form.
    std::string uri = "file:";
    if (utf8Path.size() >= 2 && utf8Path[1] == ':') {
        uri.append("///").append(utf8Path.substr(0, 2));
        utf8Path.remove_prefix(2);
    }
    const char* hex = "0123456789ABCDEF";
    for (char ch : utf8Path) {
        // Backslashes become "/" first. Any byte outside letters, digits and "/._-~" is written as
        // %XX, so a space gives "%20" and each byte of a UTF-8 sequence is encoded on its own.
        const auto c = static_cast<unsigned char>(ch == '\\' ? '/' : ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '.' || c == '_' || c == '-' || c == '~') {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(hex[c >> 4]);
            uri.push_back(hex[c & 15]);
        }
    }
    uri += readOnly ? "?mode=ro" : "?mode=rwc";
    // Timeout: the driver's busy timeout in milliseconds (its README: "lock time out").
    return L"DRIVER={SQLite3};Database=" + fromUtf8(uri) + L";Timeout=" + std::to_wstring(kLockWaitMs) +
           (readOnly ? L";StepAPI=1;NoCreat=1" : L";StepAPI=1");
}

Connection::Connection(const std::wstring& connectionString) {
    SQLHENV env = environment();
    check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc_), SQL_HANDLE_ENV, env, "SQLAllocHandle");
    const std::u16string text = toUtf16(connectionString);
    const SQLRETURN r =
        SQLDriverConnectW(dbc_, nullptr, sqlText(text), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // The handle is freed here because no destructor runs for a constructor that throws. The
    // message is read first, while the handle still exists.
    if (!succeeded(r)) {
        std::wstring why = message(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        throw DataError(why.empty() ? L"the SQLite ODBC driver could not connect" : why);
    }
}

Connection::~Connection() {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

Statement::Statement(Connection& connection) {
    odbc::check(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt_), SQL_HANDLE_DBC,
                connection.handle(), "SQLAllocHandle");
}

Statement::~Statement() {
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

long long statementsExecuted() {
    return executed;
}

void Statement::execute(std::wstring_view sql) {
    // The count rises before the call, so a statement that fails is still counted.
    ++executed;
    const std::u16string text = toUtf16(sql);
    // The length, not a terminator: a NUL inside a name must not cut the statement short.
    const SQLRETURN r = SQLExecDirectW(stmt_, sqlText(text), static_cast<SQLINTEGER>(text.size()));
    // No data: a statement that changed no row, or none at all (a batch of comments); no result set.
    if (r != SQL_NO_DATA) check(r, "SQLExecDirect");
}

bool Statement::fetch() {
    const SQLRETURN r = SQLFetch(stmt_);
    if (r == SQL_NO_DATA) return false;
    check(r, "SQLFetch");
    return true;
}

std::optional<std::int64_t> Statement::integer(SQLUSMALLINT column) {
    SQLBIGINT v = 0;
    SQLLEN indicator = 0;
    check(SQLGetData(stmt_, column, SQL_C_SBIGINT, &v, 0, &indicator), "SQLGetData");
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return v;
}

void Statement::close() {
    // SQL_CLOSE discards any pending rows so the same handle can execute again; only the
    // destructor frees the handle.
    SQLFreeStmt(stmt_, SQL_CLOSE);
}

} // namespace station::odbc
