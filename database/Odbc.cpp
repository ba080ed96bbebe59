/*
 * Wraps the ODBC calls that the database output makes. A Connection opens one connection handle on
 * a process-wide ODBC 3 environment. Statements allocate handles on it, hold bound parameters
 * until execute(), then fetch rows and read columns as UTF-8 text, integers or doubles. Text
 * crosses to the driver as UTF-16 through the local converters. The calls that tests can fail
 * first pass faults::check, which counts them per kind to run an action or throw on the nth.
 * Driver failures go through Connection::fail, which gathers diagnostics and masks the connection
 * string's passwords before throwing DbError.
 */
#include "database/Odbc.h"

#ifdef _WIN32
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace database {

// The wide calls below reinterpret char16_t buffers as SQLWCHAR and back, which is only sound when
// both are two bytes wide.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC's wide characters are UTF-16 here");

namespace faults {
namespace {

// Counts and armed failures per Call, shared by arm, calls, disarmAll and check; as a
// function-local static it is made on first use.
platform::faults::Table<Call>& table() {
    static platform::faults::Table<Call> t;
    return t;
}

// The single pending before-action: its kind, which call of that kind (from 1) runs it, and how
// many such calls check has counted since it was set. Call::Count means none is set, since no real
// call carries it. The mutex guards every field because checks may come from more than one thread.
struct Before {
    std::mutex mutex;
    Call call = Call::Count;
    int nth = 0;
    int seen = 0;
    std::function<void()> action;
};

Before& before() {
    static Before b;
    return b;
}

// Indexed by the enum's order, so this list must stay in step with Call's eight members; Count has
// no entry and must not be passed.
const char* name(Call call) {
    constexpr const char* names[] = {"connect", "info", "attribute", "execute",
                                     "fetch",   "data", "commit",    "rollback"};
    return names[static_cast<int>(call)];
}

} // namespace

// The code passed as 0 plays no part: check ignores the code it gets back and always throws HY000.
void arm(Call call, int nth) {
    table().arm(call, nth, 0);
}

// Replaces any earlier before-action and restarts its count, so nth counts from this call on.
void before(Call call, int nth, std::function<void()> action) {
    Before& b = before();
    const std::lock_guard lock(b.mutex);
    b.call = call;
    b.nth = nth;
    b.seen = 0;
    b.action = std::move(action);
}

// Setting call to Count keeps check from matching; seen is left as is, but before() resets it when
// next armed.
void disarmAll() {
    table().disarmAll();
    Before& b = before();
    const std::lock_guard lock(b.mutex);
    b.call = Call::Count;
    b.action = nullptr;
}

int calls(Call call) {
    return table().calls(call);
}

namespace {

// <call>:<n>[:rest] -> the call, n and the rest (empty without one).
bool parsePoint(std::string_view text, Call& call, int& nth, std::string& rest) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    const std::size_t second = text.find(':', colon + 1);
    // For "fetch:3:/tmp/m", colon is 5, second is 7, count is "3" and rest "/tmp/m"; without a
    // second colon, substr with npos takes the count to the end.
    const std::string_view count =
        text.substr(colon + 1, second == std::string_view::npos ? second : second - colon - 1);
    rest = second == std::string_view::npos ? std::string() : std::string(text.substr(second + 1));
    const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), nth);
    // The whole count must be digits and at least 1, so "2x" and "0" fail; nth and rest may
    // already be written when false comes back.
    if (error != std::errc() || end != count.data() + count.size() || nth < 1) return false;
    for (int c = 0; c < static_cast<int>(Call::Count); ++c)
        if (text.substr(0, colon) == name(static_cast<Call>(c))) {
            call = static_cast<Call>(c);
            return true;
        }
    return false;
}

} // namespace

// Absent variables leave everything unarmed and return true. A fault variable with a third part,
// or a stall variable without one, is malformed, and a malformed fault returns before the stall
// variable is read.
bool fromEnvironment() {
    Call call = Call::Count;
    int nth = 0;
    std::string rest;
    if (const char* value = std::getenv("TARVELLO_DB_FAULT")) {
        if (!parsePoint(value, call, nth, rest) || !rest.empty()) return false;
        arm(call, nth);
    }
    if (const char* value = std::getenv("TARVELLO_DB_STALL")) {
        if (!parsePoint(value, call, nth, rest) || rest.empty()) return false;
        // The marker path is copied into the closure because rest is reused. The action makes an
        // empty file, then polls every 5 ms until something else removes it; if the file can't be
        // made, the call goes on without waiting.
        before(call, nth, [marker = rest] {
            std::FILE* f = std::fopen(marker.c_str(), "wb");
            if (!f) return;
            std::fclose(f);
            // Asked without opening it, so that the test may delete it.
            std::error_code e;
            // With the error_code overload a failing check yields false rather than throwing,
            // which also ends the wait.
            while (std::filesystem::exists(marker, e))
                std::this_thread::sleep_for(std::chrono::milliseconds{5});
        });
    }
    return true;
}

// Asked by each call before it reaches the driver: throws when the call is to fail.
void check(Call call) {
    // The action is copied out under the lock and run after it is released, so a long wait inside
    // it doesn't block other threads' checks. seen counts only calls of the chosen kind, and the
    // action runs just once, when seen reaches nth.
    std::function<void()> action;
    {
        Before& b = before();
        const std::lock_guard lock(b.mutex);
        if (b.call == call && ++b.seen == b.nth) action = b.action;
    }
    if (action) action();
    unsigned long code = 0;
    // The before-action runs ahead of the armed failure, so both can apply to one call.
    if (table().shouldFail(call, code))
        throw DbError("HY000", std::string("a test made this call fail: ") + name(call));
}

} // namespace faults

namespace {

// Decodes UTF-8 by the lead byte's high bits into sequences of 1 to 4 bytes. A byte that starts no
// sequence, or a sequence cut short by the end, becomes U+FFFD and consumes one byte.
std::u16string utf16(std::string_view utf8) {
    std::u16string out;
    // UTF-16 never needs more units than UTF-8 has bytes, so this reserve is enough.
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = 0xFFFD;
        std::size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            n = 4;
        }
        if (n > 1) {
            if (i + n > utf8.size()) {
                n = 1;
            } else {
                // 0x7F >> n masks the lead byte's payload: for n = 2 the mask is 0x1F, so 0xC3
                // 0xA9 gives (0x03 << 6) | 0x29 = 0xE9.
                cp = c & (0x7F >> n);
                for (std::size_t k = 1; k < n; ++k)
                    cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            }
        }
        i += n;
        // Above U+FFFF the code point is split into a surrogate pair: U+1F600 minus 0x10000 is
        // 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one is joined into one code point and both units are
        // consumed; a lone surrogate is encoded as its own three-byte value.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// The pointer stays valid only while text lives and isn't resized, which is why execute keeps its
// parameters alive until SQLExecDirectW returns.
SQLWCHAR* wide(std::u16string& text) {
    return reinterpret_cast<SQLWCHAR*>(text.data());
}

bool succeeded(SQLRETURN r) {
    return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO;
}

SQLHENV environment() {
    // Made once per process; if the initializer throws, the static stays uninitialized and the
    // next call tries again. The ODBC version is set before any connection handle is allocated on
    // it.
    static SQLHENV env = [] {
        SQLHENV h = SQL_NULL_HENV;
        if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h)))
            throw DbError("HY000", "ODBC is not available: no environment handle");
        SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return h;
    }();
    return env;
}

// The key of a connection string's pair, as ODBC compares keys: without case or blanks.
std::string keyOf(std::string_view key) {
    std::string k;
    for (char c : key)
        if (c != ' ') k.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return k;
}

bool isSecretKey(std::string_view key) {
    const std::string k = keyOf(key);
    return k == "pwd" || k == "password";
}

// Calls visit(key, value, braced form) for each pair of the connection string: key=value pairs split
// by ';', a value in braces holding ';' and "}}" for '}'.
template <class Visit> void eachPair(std::string_view cs, Visit visit) {
    // The key is everything up to the next '=', kept raw; blanks after '=' are skipped. A braced
    // value ends at a single '}', and text after it up to the next ';' is dropped. An unterminated
    // brace runs to the end. Once no '=' remains the scan stops, so a trailing fragment without
    // one is never visited.
    std::size_t at = 0;
    while (at < cs.size()) {
        const std::size_t eq = cs.find('=', at);
        if (eq == std::string_view::npos) break;
        const std::string_view key = cs.substr(at, eq - at);
        std::string value;
        std::size_t i = eq + 1;
        while (i < cs.size() && cs[i] == ' ')
            ++i;
        const std::size_t brace = i;
        std::string_view braced;
        if (i < cs.size() && cs[i] == '{') {
            for (++i; i < cs.size(); ++i) {
                if (cs[i] == '}') {
                    if (i + 1 < cs.size() && cs[i + 1] == '}') {
                        value.push_back('}');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value.push_back(cs[i]);
            }
            // braced spans from '{' through the closing '}' as written, e.g. "{a;b}}c}" while
            // value is "a;b}c"; it stays empty for unbraced values.
            braced = cs.substr(brace, i - brace);
            const std::size_t semi = cs.find(';', i);
            at = semi == std::string_view::npos ? cs.size() : semi + 1;
        } else {
            const std::size_t semi = cs.find(';', i);
            const std::size_t end = semi == std::string_view::npos ? cs.size() : semi;
            value = std::string(cs.substr(i, end - i));
            // With no ';' left, at passes the end by one, and the loop condition then ends the
            // scan.
            at = end + 1;
        }
        visit(key, value, braced);
    }
}

} // namespace

bool hasKey(std::string_view cs, std::string_view key) {
    bool found = false;
    eachPair(cs, [&](std::string_view k, const std::string&, std::string_view) {
        // Both sides go through keyOf, so case and blanks don't matter; found stays true once set.
        found = found || keyOf(k) == keyOf(key);
    });
    return found;
}

std::vector<std::string> secretsOf(std::string_view cs) {
    std::vector<std::string> secrets;
    eachPair(cs, [&](std::string_view key, const std::string& value, std::string_view braced) {
        if (!isSecretKey(key)) return;
        if (!value.empty()) secrets.push_back(value);
        // A driver may quote it back in either form: with the braces and the doubled '}' too.
        if (braced.size() > 2) secrets.emplace_back(braced);
    });
    // The longest first, so that no part of a longer secret stays.
    std::sort(secrets.begin(), secrets.end(),
              [](const auto& a, const auto& b) { return a.size() > b.size(); });
    return secrets;
}

// Secrets arrive longest first from secretsOf. Each search resumes at at + 3, just past the
// inserted "***", so the mask itself is never searched again.
std::string withoutSecrets(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        // An empty secret would match at every position, so it is skipped.
        if (secret.empty()) continue;
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

// Connection ----------------------------------------------------------------------------------------

Connection::Connection(const std::string& connectionString, bool autocommit)
    : secrets_(secretsOf(connectionString)) {
    // The fault check comes before any handle exists, so a test failure here leaves nothing to
    // free. secrets_ is filled first so that fail can mask the password even in connect errors.
    faults::check(Call::Connect);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_DBC, environment(), &dbc)))
        throw DbError("HY001", "no ODBC connection handle");
    // A constructor that throws runs no destructor, so each failure path below frees the handle
    // itself.
    dbc_ = dbc;
    // The login timeout of 30 seconds is set before SQLDriverConnectW, the only time it can apply
    // to this connection; its result is not checked.
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
    std::u16string text = utf16(connectionString);
    // Receives the completed connection string, which is never read; for the wide call its size is
    // given in characters.
    SQLWCHAR completed[1024];
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLDriverConnectW(dbc, nullptr, wide(text), static_cast<SQLSMALLINT>(text.size()),
                                          completed, 1024, &length, SQL_DRIVER_NOPROMPT);
    // The UTF-16 copy holds the password, so it is zeroed right after the call, before any throw.
    std::fill(text.begin(), text.end(), u'\0');
    if (!succeeded(r)) {
        // fail always throws; the catch frees the handle and rethrows the same DbError.
        try {
            fail(SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
        } catch (...) {
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            dbc_ = nullptr;
            throw;
        }
    }
    // Autocommit is set after connecting, so on failure the open connection is ended before its
    // handle is freed.
    try {
        faults::check(Call::SetAttribute);
        const SQLULEN mode = autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
        const SQLRETURN a =
            SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), 0);
        if (!succeeded(a)) fail(SQL_HANDLE_DBC, dbc, "SQLSetConnectAttr");
    } catch (...) {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        dbc_ = nullptr;
        throw;
    }
}

Connection::~Connection() {
    if (!dbc_) return;
    // Any transaction still open is rolled back first, so uncommitted work is dropped; none of
    // these results is checked, and nothing here throws.
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
}

void Connection::fail(short handleType, void* handle, std::string_view what) const {
    std::string state = "HY000";
    std::string text;
    // Reads up to three diagnostic records. The SQLSTATE comes from the first, and each record's
    // text is added unless it already appears, joined by "; ".
    for (SQLSMALLINT record = 1; record <= 3; ++record) {
        SQLWCHAR sqlState[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR message[1024];
        SQLSMALLINT length = 0;
        if (!succeeded(SQLGetDiagRecW(handleType, handle, record, sqlState, &native, message, 1024, &length)))
            break;
        // A truncated message reports its full length, so the length is capped at what the
        // 1024-unit buffer holds before its terminator.
        length = std::min<SQLSMALLINT>(length, 1023);
        std::string line = utf8(std::u16string_view(reinterpret_cast<const char16_t*>(message),
                                                    static_cast<std::size_t>(length)));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        // A SQLSTATE is always five characters; the sixth unit holds the terminator.
        if (record == 1) state = utf8(std::u16string_view(reinterpret_cast<const char16_t*>(sqlState), 5));
        if (!line.empty() && text.find(line) == std::string::npos) text += (text.empty() ? "" : "; ") + line;
    }
    // With no readable records the state stays HY000 and the text names the step, e.g. "SQLFetch
    // failed".
    if (text.empty()) text = std::string(what) + " failed";
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    throw DbError(state, withoutSecrets(text, secrets_));
}

std::string Connection::dbmsName() {
    faults::check(Call::GetInfo);
    SQLWCHAR name[256];
    SQLSMALLINT bytes = 0;
    const SQLRETURN r = SQLGetInfoW(dbc_, SQL_DBMS_NAME, name, sizeof name, &bytes);
    if (!succeeded(r)) fail(SQL_HANDLE_DBC, dbc_, "SQLGetInfo");
    // SQLGetInfoW reports bytes, so they are halved to characters and capped at 255 for the
    // terminator: 20 bytes give 10 characters.
    const auto chars = std::min<std::size_t>(static_cast<std::size_t>(bytes) / sizeof(SQLWCHAR), 255);
    return utf8(std::u16string_view(reinterpret_cast<const char16_t*>(name), chars));
}

void Connection::commit() {
    faults::check(Call::Commit);
    const SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
    if (!succeeded(r)) fail(SQL_HANDLE_DBC, dbc_, "SQLEndTran");
}

// A test-armed failure makes rollback return before reaching the driver, and SQLEndTran's result
// isn't checked, so no path throws.
void Connection::rollback() {
    try {
        faults::check(Call::Rollback);
    } catch (const DbError&) {
        return;
    }
    SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
}

// Statement -----------------------------------------------------------------------------------------

Statement::Statement(Connection& connection) : connection_(connection) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    // No statement handle exists yet, so the diagnostics are read from the connection handle; fail
    // throws, so stmt_ is set only on success.
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, connection.handle(), &stmt)))
        connection.fail(SQL_HANDLE_DBC, connection.handle(), "SQLAllocHandle");
    stmt_ = stmt;
}

Statement::~Statement() {
    // Freeing the handle also drops any open result and bindings.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void Statement::bind(const std::string& text) {
    // Text is converted to UTF-16 now and stored, so the caller's string needn't outlive this
    // call.
    parameters_.push_back({utf16(text), {}, 0, Parameter::Kind::Text});
}

void Statement::bind(std::int64_t number) {
    parameters_.push_back({{}, {}, number, Parameter::Kind::Number});
}

void Statement::bindAscii(std::string ascii) {
    parameters_.push_back({{}, std::move(ascii), 0, Parameter::Kind::Ascii});
}

std::int64_t Statement::execute(std::string_view sql) {
    // The parameters are moved out first, so they are cleared even when the fault check or a bind
    // throws. The local vector then stays alive and in place through SQLExecDirectW, which reads
    // the bound buffers.
    std::vector<Parameter> parameters = std::move(parameters_);
    parameters_.clear();
    faults::check(Call::Execute);
    // Closing any open cursor and dropping earlier bindings lets one Statement run many statements
    // in turn.
    SQLFreeStmt(stmt_, SQL_CLOSE);
    SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    // Sized once and never grown, since the driver keeps pointers into it and into each parameter
    // until execution.
    std::vector<SQLLEN> lengths(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        Parameter& p = parameters[i];
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN r;
        if (p.kind == Parameter::Kind::Text) {
            // The length is in bytes, so 5 UTF-16 units give 10; the column size is in characters
            // and at least 1, so an empty value still declares a size.
            lengths[i] = static_cast<SQLLEN>(p.text.size() * sizeof(SQLWCHAR));
            r = SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                 std::max<SQLULEN>(p.text.size(), 1), 0, wide(p.text), lengths[i],
                                 &lengths[i]);
        } else if (p.kind == Parameter::Kind::Ascii) {
            lengths[i] = static_cast<SQLLEN>(p.ascii.size());
            r = SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR,
                                 std::max<SQLULEN>(p.ascii.size(), 1), 0, p.ascii.data(), lengths[i],
                                 &lengths[i]);
        } else {
            // An indicator of 0 isn't SQL_NULL_DATA, so the number is sent; column size and buffer
            // length don't apply to a fixed-size type.
            lengths[i] = 0;
            r = SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &p.number,
                                 0, &lengths[i]);
        }
        if (!succeeded(r)) connection_.fail(SQL_HANDLE_STMT, stmt_, "SQLBindParameter");
    }
    std::u16string text = utf16(sql);
    const SQLRETURN r = SQLExecDirectW(stmt_, wide(text), static_cast<SQLINTEGER>(text.size()));
    if (r == SQL_NO_DATA) return 0; // a searched UPDATE or DELETE that met no row
    if (!succeeded(r)) connection_.fail(SQL_HANDLE_STMT, stmt_, "SQLExecDirect");
    SQLLEN rows = -1;
    // A failing SQLRowCount is reported as -1, the same as a driver that doesn't know the count.
    if (!succeeded(SQLRowCount(stmt_, &rows))) rows = -1;
    return rows;
}

bool Statement::fetch() {
    faults::check(Call::Fetch);
    const SQLRETURN r = SQLFetch(stmt_);
    if (r == SQL_NO_DATA) return false;
    if (!succeeded(r)) connection_.fail(SQL_HANDLE_STMT, stmt_, "SQLFetch");
    return true;
}

std::optional<std::string> Statement::text(int column) {
    // The column is read in parts. Each call fills at most 511 characters plus a terminator and
    // returns SQL_SUCCESS_WITH_INFO while more remains. The indicator gives the bytes still left,
    // or SQL_NO_TOTAL when the buffer was simply filled. So 1200 characters arrive as 511, 511 and
    // 178, the last with SQL_SUCCESS.
    faults::check(Call::GetData);
    std::u16string value;
    SQLWCHAR buffer[512];
    for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN r = SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column), SQL_C_WCHAR, buffer,
                                       sizeof buffer, &indicator);
        // SQL_NO_DATA ends the loop with what was gathered; if it comes on the first call, the
        // result is an empty string.
        if (r == SQL_NO_DATA) break;
        if (!succeeded(r)) connection_.fail(SQL_HANDLE_STMT, stmt_, "SQLGetData");
        if (indicator == SQL_NULL_DATA) return std::nullopt;
        const std::size_t room = sizeof buffer / sizeof buffer[0] - 1;
        const std::size_t chars =
            indicator == SQL_NO_TOTAL || indicator / SQLLEN{sizeof(SQLWCHAR)} > SQLLEN(room)
                ? room
                : static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
        value.append(reinterpret_cast<const char16_t*>(buffer), chars);
        if (r == SQL_SUCCESS) break;
    }
    return utf8(value);
}

std::optional<std::int64_t> Statement::integer(int column) {
    faults::check(Call::GetData);
    // The driver converts the column to a signed 64-bit value. A Null is told by the indicator,
    // not by the value, which stays 0.
    std::int64_t value = 0;
    SQLLEN indicator = 0;
    const SQLRETURN r =
        SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column), SQL_C_SBIGINT, &value, sizeof value, &indicator);
    if (!succeeded(r)) connection_.fail(SQL_HANDLE_STMT, stmt_, "SQLGetData");
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return value;
}

std::optional<double> Statement::real(int column) {
    faults::check(Call::GetData);
    // As with integer, the indicator rather than the value tells a Null.
    double value = 0;
    SQLLEN indicator = 0;
    const SQLRETURN r =
        SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column), SQL_C_DOUBLE, &value, sizeof value, &indicator);
    if (!succeeded(r)) connection_.fail(SQL_HANDLE_STMT, stmt_, "SQLGetData");
    if (indicator == SQL_NULL_DATA) return std::nullopt;
    return value;
}

void Statement::close() {
    // Ends the open cursor so the handle can run another statement; execute does the same on its
    // own before each run.
    SQLFreeStmt(stmt_, SQL_CLOSE);
}

} // namespace database
