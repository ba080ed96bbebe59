#include "station/ConnectionString.h"

#include "datasources/DataError.h"
#include "platform/Text.h"
#include "station/Unicode.h"

#include <map>

namespace station {

using datasources::DataError;

std::wstring lowerAscii(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out)
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
    return out;
}

namespace {

// key=value pairs separated by ";"; keys without case, values optionally in quotes.
std::map<std::wstring, std::wstring> connectionPairs(std::wstring_view text) {
    std::map<std::wstring, std::wstring> pairs;
    while (!text.empty()) {
        const auto end = text.find(L';');
        const std::wstring_view item = text.substr(0, end);
        text = end == std::wstring_view::npos ? std::wstring_view() : text.substr(end + 1);
        const auto equals = item.find(L'=');
        if (equals == std::wstring_view::npos) continue;
        std::wstring_view value = platform::trimmed(item.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        pairs.emplace(lowerAscii(platform::trimmed(item.substr(0, equals))), std::wstring(value));
    }
    return pairs;
}

// The server whose instance WINCC the data source names: empty for this machine (\WINCC, .\WINCC,
// (local)\WINCC, localhost\WINCC), else its name. The stand-in has no other instance.
std::wstring serverOfWinCC(std::wstring_view dataSource) {
    const auto slash = dataSource.rfind(L'\\');
    if (slash == std::wstring_view::npos || lowerAscii(dataSource.substr(slash + 1)) != L"wincc")
        unreachable();
    const std::wstring_view server = dataSource.substr(0, slash);
    const std::wstring lower = lowerAscii(server);
    if (lower.empty() || lower == L"." || lower == L"(local)" || lower == L"localhost" ||
        lower == L"127.0.0.1")
        return {};
    // The name becomes a folder's: nothing that leaves servers/.
    if (server == L".." || server.find_first_of(L"/\\:") != std::wstring_view::npos ||
        server.find(L'\0') != std::wstring_view::npos)
        unreachable();
    return std::wstring(server);
}

void checkDatabaseName(std::wstring_view name) {
    if (name.empty() || name == L"." || name == L".." ||
        name.find_first_of(L"/\\:") != std::wstring_view::npos || name.find(L'\0') != std::wstring_view::npos)
        cannotOpen(name);
}

} // namespace

// SQL Server's OLE DB provider's words for a server that it cannot reach, with E_FAIL
// (https://jeffpar.github.io/kbarchive/kb/311/Q311836 gives the ODBC driver's; the OLE DB provider's
// network library names itself DBNETLIB).
void unreachable() {
    throw DataError("[DBNETLIB][ConnectionOpen (Connect()).]SQL Server does not exist or access denied",
                    0x80004005);
}

// SQL Server's words, and the file that the stand-in looked for.
void cannotOpen(std::wstring_view database, const std::string& file) {
    throw DataError(L"Cannot open database \"" + std::wstring(database) +
                    L"\" requested by the login. The login failed" +
                    (file.empty() ? L"" : L" (no station file " + fromUtf8(file) + L")"));
}

StationSource resolveStationSource(std::wstring_view connectionString) {
    const auto pairs = connectionPairs(connectionString);
    auto value = [&](const wchar_t* key) -> std::wstring {
        const auto it = pairs.find(key);
        return it == pairs.end() ? std::wstring() : it->second;
    };
    const std::wstring provider = value(L"provider");
    const std::wstring kind = lowerAscii(provider);
    StationSource source;
    if (kind == L"sqloledb" || kind == L"sqloledb.1") {
        source.database = value(L"initial catalog");
        if (source.database.empty()) source.database = L"master";
    } else if (kind == L"winccoledbprovider" || kind == L"winccoledbprovider.1") {
        source.archive = true;
        source.database = value(L"catalog");
        if (source.database.empty())
            throw DataError("The archive provider needs a project: the connection string names no Catalog");
    } else if (provider.empty()) {
        throw DataError("The connection string names no provider");
    } else {
        throw DataError(L"Provider \"" + provider + L"\" cannot be found. It may not be properly installed");
    }
    source.server = serverOfWinCC(value(L"data source"));
    checkDatabaseName(source.database);
    return source;
}

} // namespace station
