/*
 * Each conversion calls the Windows API twice: first to measure the result, then to fill a string
 * of that size. ansiCodePage() is GetACP(), and paths pass unchanged.
 */
#include "platform/CodePage.h"

#include <windows.h>

namespace platform {

unsigned ansiCodePage() {
    return GetACP();
}

std::string toCodePage(std::wstring_view text, unsigned codePage) {
    // The text is cut at the first NUL, and empty text returns at once without calling the API.
    text = text.substr(0, text.find(L'\0'));
    if (text.empty()) return {};
    // UTF-8 takes no best-fit flag: it holds every character.
    const DWORD flags = codePage == kUtf8CodePage ? 0 : WC_NO_BEST_FIT_CHARS;
    const int size = WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr,
                                         0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, flags, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::wstring fromCodePage(std::string_view text, unsigned codePage) {
    if (text.empty()) return {};
    // With flags 0, bytes that are invalid in the code page are not refused but replaced by the
    // system.
    const int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string nativePath(std::string_view ansiPath) {
    return std::string(ansiPath);
}

} // namespace platform
