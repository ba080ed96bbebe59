/*
 * Converts between wide strings and UTF-8 or UTF-16, reading wchar_t as UTF-16 where it is two
 * bytes and as code points otherwise. forEachCodePoint and appendWide are the shared halves: one
 * reads wide text as code points, the other writes a code point as one or two wchar_t. Anything
 * that cannot be a valid code point, such as a lone surrogate or a malformed UTF-8 sequence,
 * becomes U+FFFD instead of failing.
 */
#include "station/Unicode.h"

namespace station {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Calls emit for each code point of wide text.
template <class Emit> void forEachCodePoint(std::wstring_view text, Emit emit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            // Masking drops any sign extension of a 16-bit wchar_t. A high surrogate followed by a
            // low one joins into one code point: D83D DE00 gives 0x1F600.
            c &= 0xFFFF;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
                const char32_t low = static_cast<char32_t>(text[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    emit(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                    ++i;
                    continue;
                }
            }
        }
        // Lone surrogates, and values past 0x10FFFF that only a wider wchar_t can hold, become
        // U+FFFD.
        emit((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? kReplacement : c);
    }
}

// A code point above 0xFFFF is split into a surrogate pair only where wchar_t is two bytes.
void appendWide(std::wstring& out, char32_t c) {
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
            return;
        }
    }
    out.push_back(static_cast<wchar_t>(c));
}

} // namespace

std::string toUtf8(std::wstring_view text) {
    std::string out;
    // The reserve is a lower bound, since each code point takes one to four bytes.
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    });
    return out;
}

std::wstring fromUtf8(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        // extra is the number of continuation bytes the lead promises. 0x80 to 0xC1 and 0xF5 and
        // up promise none, so they are always replaced.
        const int extra = lead >= 0xC2 && lead <= 0xDF   ? 1
                          : lead >= 0xE0 && lead <= 0xEF ? 2
                          : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                         : 0;
        // 0x3F >> extra keeps the payload bits of the lead: 0x1F, 0x0F or 0x07 for two, three or
        // four bytes.
        char32_t c = lead & (0x3Fu >> extra);
        int k = 1;
        for (; k <= extra && i + k < text.size(); ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) break;
            c = (c << 6) | (next & 0x3Fu);
        }
        constexpr char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // A sequence is replaced if it is cut short, overlong (E0 80 80 decodes to 0, below
        // 0x800), above 0x10FFFF or a surrogate.
        if (extra == 0 || k <= extra || c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            appendWide(out, kReplacement); // one for the whole broken sequence
            // A cut-short sequence is skipped whole: E2 82 41 gives one U+FFFD, then A. A complete
            // but invalid sequence skips only its lead, so each continuation byte after it gives
            // its own U+FFFD.
            i += extra > 0 && k <= extra ? static_cast<std::size_t>(k) : 1;
            continue;
        }
        appendWide(out, c);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

std::u16string toUtf16(std::wstring_view text) {
    std::u16string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    });
    return out;
}

std::wstring fromUtf16(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        appendWide(out, c);
    }
    return out;
}

} // namespace station
