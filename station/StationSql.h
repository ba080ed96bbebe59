#pragma once
// The SQL that the program sends to SQL Server, rewritten so that SQLite gives SQL Server's answer.
#include <string>
#include <string_view>

namespace station {

// Identifiers that hold "#" (PDE#TAGs) and [bracketed] identifiers are quoted; N'...' literals
// lose their N; "x LIKE 'pattern'" and "x NOT LIKE 'pattern'" keep SQL Server's meaning: letters
// compare without case (ASCII letters), trailing blanks of x are ignored, and the pattern's [set]
// classes work, so [%], [_] and [[] match those characters. The left side of LIKE must be a column
// name and the pattern a literal. An unbalanced quote fails with SQL Server's message.
std::wstring translateSql(std::wstring_view tsql);

// A string literal of SQL, in quotes, each quote in the text doubled: O'Brien -> 'O''Brien'.
std::wstring sqlLiteral(std::wstring_view text);

// A T-SQL LIKE pattern as a SQLite GLOB pattern that is matched against upper-cased text.
std::wstring likeToGlob(std::wstring_view pattern);

// SQLite's message for a failed statement, in SQL Server's words where they differ:
// near "x": syntax error -> Incorrect syntax near 'x'; no such table: t -> Invalid object name 't'.
std::string serverMessage(const std::string& sqliteMessage);
std::wstring serverMessage(const std::wstring& sqliteMessage);

} // namespace station
