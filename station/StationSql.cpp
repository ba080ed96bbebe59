/*
 * Rewrites T-SQL text into SQLite text in two passes. tokenize splits the text into blanks, words,
 * quoted names, string literals and single other characters, and each token carries the text it
 * writes out. translateSql then changes only the tokens around each LIKE and joins every token's
 * text back together, so the rest passes through unchanged. likeToGlob and likeEquality turn a
 * LIKE pattern into a GLOB pattern or a plain upper-case value. serverMessage rewords a few SQLite
 * error messages, narrow or wide, into T-SQL's wording.
 */
#include "station/StationSql.h"

#include "datasources/DataError.h"

#include <optional>
#include <string>
#include <vector>

namespace station {

using datasources::DataError;
namespace {

bool isSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f' || c == L'\v';
}

// Besides ASCII letters, digits, _, #, @ and $, every code unit at or above 0x80 counts, so a name
// with non-ASCII letters, or one such as PDE#TAG or @p, stays one token.
bool isWordChar(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'_' ||
           c == L'#' || c == L'@' || c == L'$' || static_cast<unsigned>(c) >= 0x80;
}

// Folds only a to z; every other character, non-ASCII letters included, comes back as it is.
wchar_t upperAscii(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c;
}

bool equalsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return true;
}

// Wraps text in quote and doubles each quote inside it, so it reads back as the same text: a"b
// with a double quote gives "a""b".
std::wstring quoted(std::wstring_view text, wchar_t quote) {
    std::wstring out(1, quote);
    for (wchar_t c : text) {
        out.push_back(c);
        if (c == quote) out.push_back(quote);
    }
    out.push_back(quote);
    return out;
}

} // namespace

std::wstring sqlLiteral(std::wstring_view text) {
    return quoted(text, L'\'');
}

namespace {

// Space covers runs of blanks and also comments; Other is any single character that no other
// branch takes, such as = or a parenthesis.
enum class Kind { Space, Word, Identifier, Literal, Other };

struct Token {
    Kind kind;
    std::wstring text;  // as written to SQLite
    std::wstring value; // words: the word; literals: the unquoted text
};

// Each construct the LIKE rewrite cannot handle ends the translation with a DataError naming it,
// and no text is returned.
[[noreturn]] void unsupported(const std::string& what) {
    throw DataError("The stand-in station does not support " + what);
}

// Scans once from left to right, and each branch consumes one token and leaves i on the character
// after it. Joining the texts gives back the input, except that comments become one blank, an N
// before a literal disappears and quoted or #-holding names are rewritten in double quotes.
std::vector<Token> tokenize(std::wstring_view sql) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < sql.size()) {
        const wchar_t c = sql[i];
        const std::size_t start = i;
        if (isSpace(c)) {
            while (i < sql.size() && isSpace(sql[i]))
                ++i;
            tokens.push_back({Kind::Space, std::wstring(sql.substr(start, i - start)), {}});
        } else if (c == L'-' && i + 1 < sql.size() && sql[i + 1] == L'-') {
            while (i < sql.size() && sql[i] != L'\n')
                ++i;
            tokens.push_back({Kind::Space, L" ", {}});
        } else if (c == L'/' && i + 1 < sql.size() && sql[i + 1] == L'*') {
            const auto close = sql.find(L"*/", i + 2);
            i = close == std::wstring_view::npos ? sql.size() : close + 2;
            tokens.push_back({Kind::Space, L" ", {}});
        } else if (c == L'\'') {
            std::wstring value;
            ++i;
            for (;;) {
                if (i >= sql.size())
                    throw DataError(L"Unclosed quotation mark after the character string '" +
                                    std::wstring(sql.substr(start + 1)) + L"'");
                if (sql[i] == L'\'') {
                    if (i + 1 < sql.size() && sql[i + 1] == L'\'') {
                        value.push_back(L'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value.push_back(sql[i++]);
            }
            // N'text' is a Unicode literal in T-SQL; SQLite's literals are Unicode already.
            if (!tokens.empty() && tokens.back().kind == Kind::Word &&
                equalsNoCase(tokens.back().value, L"N"))
                tokens.pop_back();
            tokens.push_back({Kind::Literal, sqlLiteral(value), value});
        } else if (c == L'[' || c == L'"') {
            const wchar_t close = c == L'[' ? L']' : L'"';
            std::wstring name;
            ++i;
            for (;;) {
                if (i >= sql.size())
                    throw DataError(L"Unclosed quotation mark after the character string '" +
                                    std::wstring(sql.substr(start + 1)) + L"'");
                if (sql[i] == close) {
                    if (i + 1 < sql.size() && sql[i + 1] == close) {
                        name.push_back(close);
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name.push_back(sql[i++]);
            }
            tokens.push_back({Kind::Identifier, quoted(name, L'"'), name});
        } else if (isWordChar(c)) {
            while (i < sql.size() && isWordChar(sql[i]))
                ++i;
            std::wstring word(sql.substr(start, i - start));
            // A bare word holding # becomes a double-quoted name, so PDE#TAG gives "PDE#TAG".
            // Other words, keywords included, keep their text.
            if (word.find(L'#') != std::wstring::npos)
                tokens.push_back({Kind::Identifier, quoted(word, L'"'), word});
            else
                tokens.push_back({Kind::Word, word, word});
        } else {
            // Any other character, such as =, ( or a dot, is its own token.
            ++i;
            tokens.push_back({Kind::Other, std::wstring(1, c), {}});
        }
    }
    return tokens;
}

// Index of the nearest token before i that is not a blank; npos when there is none.
std::size_t previousToken(const std::vector<Token>& tokens, std::size_t i) {
    while (i > 0) {
        --i;
        if (tokens[i].kind != Kind::Space) return i;
    }
    return static_cast<std::size_t>(-1);
}

// Mirrors previousToken going forward; it returns tokens.size() when only blanks follow.
std::size_t nextToken(const std::vector<Token>& tokens, std::size_t i) {
    for (++i; i < tokens.size(); ++i)
        if (tokens[i].kind != Kind::Space) return i;
    return tokens.size();
}

} // namespace

// Walks the pattern once and upper-cases ordinary characters, so the glob matches text passed
// through upper(): 'ab%[_]c' gives AB*[_]C. % and _ become * and ?, and a literal * or ? is boxed
// as [*] or [?] so that GLOB does not read it as a wildcard.
std::wstring likeToGlob(std::wstring_view pattern) {
    std::wstring glob;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        if (c == L'%') {
            glob.push_back(L'*');
        } else if (c == L'_') {
            glob.push_back(L'?');
        } else if (c == L'*' || c == L'?') {
            glob.append(L"[").append(1, c).append(L"]");
        } else if (c == L'[') {
            // The search for ] starts two past the [, so the first character of a class is always
            // a member, even ]: []a] is copied as []A]. A leading ^ is copied as it stands.
            const auto close = pattern.find(L']', i + 2);
            if (close == std::wstring_view::npos) {
                glob.append(L"[[]"); // no class follows: a plain "["
                continue;
            }
            glob.push_back(L'[');
            for (std::size_t k = i + 1; k < close; ++k)
                glob.push_back(upperAscii(pattern[k]));
            glob.push_back(L']');
            // i moves onto the ], and the loop's ++i then steps past it.
            i = close;
        } else {
            glob.push_back(upperAscii(c));
        }
    }
    return glob;
}

// The one name a LIKE pattern matches when it has no wildcard (only bracketed single characters such
// as [%], [_] and [[]), in upper case; nothing when it has one.
static std::optional<std::wstring> likeEquality(std::wstring_view pattern) {
    std::wstring literal;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        if (c == L'%' || c == L'_') return std::nullopt;
        if (c == L'[') {
            // Only a one-character class such as [%] counts as a literal character. [^x], [ab], a
            // range or an unclosed [ means the pattern needs GLOB: 'ab[%]c' gives AB%C, while
            // 'a[bc]' gives nothing.
            if (i + 2 >= pattern.size() || pattern[i + 2] != L']' || pattern[i + 1] == L'^')
                return std::nullopt;
            literal.push_back(upperAscii(pattern[i + 1]));
            i += 2;
        } else {
            literal.push_back(upperAscii(c));
        }
    }
    return literal;
}

// Rewrites each LIKE in place. The column before it (stepping over NOT) becomes upper(rtrim(col)),
// LIKE becomes = or GLOB, and the pattern becomes the upper-case value or the glob. Name LIKE
// N'ab[_]c' gives upper(rtrim(Name)) = 'AB_C', and Name NOT LIKE 'a%' gives +upper(rtrim(Name))
// NOT GLOB 'A*'.
std::wstring translateSql(std::wstring_view tsql) {
    std::vector<Token> tokens = tokenize(tsql);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i].kind != Kind::Word || !equalsNoCase(tokens[i].value, L"LIKE")) continue;
        std::size_t left = previousToken(tokens, i);
        if (left != static_cast<std::size_t>(-1) && tokens[left].kind == Kind::Word &&
            equalsNoCase(tokens[left].value, L"NOT"))
            left = previousToken(tokens, left);
        const std::size_t right = nextToken(tokens, i);
        // The column must be the nearest non-blank token, either a bare word or a quoted name.
        // Anything else, such as the closing parenthesis of a function call, is refused.
        if (left == static_cast<std::size_t>(-1) ||
            (tokens[left].kind != Kind::Word && tokens[left].kind != Kind::Identifier))
            unsupported("LIKE after anything but a column name");
        if (right == tokens.size() || tokens[right].kind != Kind::Literal)
            unsupported("LIKE with a pattern that is not a quoted literal");
        const std::size_t after = nextToken(tokens, right);
        if (after < tokens.size() && tokens[after].kind == Kind::Word &&
            equalsNoCase(tokens[after].value, L"ESCAPE"))
            unsupported("LIKE ... ESCAPE");
        // NOT was stepped over exactly when left is no longer the token just before LIKE.
        const bool negated = left != previousToken(tokens, i);
        // A pattern without wildcards is an equality, which the station's index answers at once, in the
        // order the rows were stored. A pattern with wildcards scans the table ("+" keeps SQLite from
        // reading it through the index), so its rows come in that order too.
        const std::optional<std::wstring> literal =
            negated ? std::nullopt : likeEquality(tokens[right].value);
        // A negated match never takes the = form, even for a pattern with no wildcard, so x NOT
        // LIKE 'abc' becomes +upper(rtrim(x)) NOT GLOB 'ABC'.
        tokens[left].text = (literal ? L"upper(rtrim(" : L"+upper(rtrim(") + tokens[left].text + L"))";
        tokens[i].text = literal ? L"=" : L"GLOB";
        tokens[right].text = sqlLiteral(literal ? *literal : likeToGlob(tokens[right].value));
    }
    // Joining every token's text rebuilds the statement, with blanks and untouched tokens
    // included.
    std::wstring out;
    for (const Token& token : tokens)
        out += token.text;
    return out;
}

namespace {

// SQLite's words and SQL Server's are ASCII: the same in both kinds of text.
template <class Char> std::basic_string<Char> ascii(std::string_view text) {
    return std::basic_string<Char>(text.begin(), text.end());
}

// between accepts a message that starts with prefix and ends with suffix, and keeps what lies
// between in inner. The length check stops the two from overlapping, so the message unrecognized
// token: " alone does not match. Any message that no case matches is returned unchanged.
template <class Char> std::basic_string<Char> inServerWords(const std::basic_string<Char>& message) {
    std::basic_string<Char> inner;
    auto between = [&](std::string_view prefix, std::string_view suffix) {
        const auto p = ascii<Char>(prefix), s = ascii<Char>(suffix);
        if (message.size() < p.size() + s.size() || !message.starts_with(p) || !message.ends_with(s))
            return false;
        inner = message.substr(p.size(), message.size() - p.size() - s.size());
        return true;
    };
    if (between("near \"", "\": syntax error") || between("unrecognized token: \"", "\""))
        return ascii<Char>("Incorrect syntax near '") + inner + Char('\'');
    if (between("no such table: ", "")) return ascii<Char>("Invalid object name '") + inner + Char('\'');
    if (between("no such column: ", "")) return ascii<Char>("Invalid column name '") + inner + Char('\'');
    // incomplete input matches by its start alone, and any text after it is dropped.
    if (between("incomplete input", "")) return ascii<Char>("Incorrect syntax near the end of the statement");
    return message;
}

} // namespace

// Both overloads share one template, so narrow and wide messages get the same wording.
std::string serverMessage(const std::string& message) {
    return inServerWords(message);
}

std::wstring serverMessage(const std::wstring& message) {
    return inServerWords(message);
}

} // namespace station
