#pragma once
// Reals that SQL computes, carried exactly. The station keeps each value as its double's bit pattern,
// and the SQLite ODBC driver hands reals over as 15-digit text; these SQL expressions turn a bit pattern
// into the real it stands for, and a real into text that keeps every bit.
#include <optional>
#include <string>

namespace station {

// SQL: the real whose bit pattern the integer expression bits holds, exactly; Null for Null and NaN,
// which a real column cannot hold.
std::string sqlRealFromBits(const std::string& bits);

// SQL: the real expression r as text: "m e" for m·2^e, with m a whole number below 2^62, or "0"; "x"
// where it is Null, not finite, or below 1e-280 in size, which this form does not carry.
std::string sqlExactText(const std::string& r);

// The real that sqlExactText wrote; nothing for "x".
std::optional<double> realFromExactText(const char* text);

} // namespace station
