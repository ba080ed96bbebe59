/*
 * Converts between code pages and wide text with iconv, one character at a time. ASCII passes
 * through directly, and every other character goes through a Converter that resets its state
 * before each unit; a failed unit becomes '?'. ansiCodePage() reads the locale variables in order
 * and judges the first non-empty one by its first two letters.
 */
#include "platform/CodePage.h"

#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <stdexcept>

namespace platform {
namespace {

std::string iconvName(unsigned codePage) {
    // Example: 1252 gives "CP1252", and 65001 gives "UTF-8".
    return codePage == kUtf8CodePage ? "UTF-8" : "CP" + std::to_string(codePage);
}

class Converter {
  public:
    Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error("iconv cannot convert from " + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts one unit of input; returns false when the unit cannot be represented.
    bool convert(const char* in, size_t inSize, std::string& out) {
        char buffer[16];
        char* src = const_cast<char*>(in);
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        // Null arguments return the descriptor to its initial shift state, so each unit converts
        // independently of the one before.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Any failure leaves out untouched, and the caller substitutes '?'.
        if (iconv(cd_, &src, &inSize, &dst, &dstLeft) == static_cast<size_t>(-1)) return false;
        out.append(buffer, static_cast<size_t>(dst - buffer));
        return true;
    }

  private:
    iconv_t cd_;
};

} // namespace

unsigned ansiCodePage() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        // Only the language part counts: "ru_RU.UTF-8" gives "ru" and 1251, while "de_DE" gives
        // 1252. The first variable that is set decides even when it names no Cyrillic language, so
        // LANG is not consulted after a non-Cyrillic LC_ALL.
        const std::string lang = std::string(value).substr(0, 2);
        for (const char* cyrillic : {"ru", "uk", "be", "bg", "sr", "mk"})
            if (lang == cyrillic) return 1251;
        return 1252;
    }
    return 1252;
}

std::string toCodePage(std::wstring_view text, unsigned codePage) {
    Converter converter(iconvName(codePage), "WCHAR_T");
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        // The text ends at the first NUL.
        if (c == L'\0') break;
        if (static_cast<unsigned>(c) < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (!converter.convert(reinterpret_cast<const char*>(&c), sizeof c, out)) {
            out.push_back('?');
        }
    }
    return out;
}

std::wstring fromCodePage(std::string_view text, unsigned codePage) {
    Converter converter("WCHAR_T", iconvName(codePage));
    std::wstring out;
    out.reserve(text.size());
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x80) {
            out.push_back(static_cast<wchar_t>(c));
            continue;
        }
        std::string wide;
        // A byte that converts to anything but exactly one wchar_t becomes '?'.
        if (converter.convert(&c, 1, wide) && wide.size() == sizeof(wchar_t))
            out.push_back(*reinterpret_cast<const wchar_t*>(wide.data()));
        else
            out.push_back(L'?');
    }
    return out;
}

std::string nativePath(std::string_view ansiPath) {
    const std::wstring wide = fromAnsi(ansiPath);
    Converter converter("UTF-8", "WCHAR_T");
    std::string out;
    // Windows paths separate folders with '\'; here that is '/'.
    for (wchar_t c : wide)
        if (c == L'\\')
            out.push_back('/');
        else if (!converter.convert(reinterpret_cast<const char*>(&c), sizeof c, out))
            out.push_back('?');
    return out;
}

} // namespace platform
