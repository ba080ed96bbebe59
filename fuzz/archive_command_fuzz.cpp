// The archive provider's command parser against a reference that matches the command against a
// character template (each time in single quotes or without, an optional TIMESTEP argument) and checks
// dates with the standard library's calendar.
#include "fuzz/FuzzCheck.h"
#include "station/ArchiveRead.h"
#include "station/RuntimeTables.h"

#include <chrono>
#include <string>

namespace {

using Ms = std::int64_t;

// Milliseconds since 1899-12-30 of a valid date and time, by the standard library's calendar.
Ms referenceMs(int y, int mo, int d, int h, int mi, int s, int ms) {
    using namespace std::chrono;
    const sys_days day =
        year{y} / month{static_cast<unsigned>(mo)} / std::chrono::day{static_cast<unsigned>(d)};
    const sys_days epoch = year{1899} / December / std::chrono::day{30};
    return (day - epoch).count() * 86'400'000LL + h * 3'600'000LL + mi * 60'000LL + s * 1000LL + ms;
}

bool validDate(int y, int mo, int d) {
    using namespace std::chrono;
    return (year{y} / month{static_cast<unsigned>(mo)} / day{static_cast<unsigned>(d)}).ok();
}

struct Reference {
    bool ok = false;
    std::wstring archive, tag;
    Ms begin = 0, end = 0; // milliseconds since 1899-12-30, as the station stores them
    std::int64_t seconds = 0;
    int aggregate = 0; // 0: no TIMESTEP argument
};

// Reads "yyyy-MM-dd HH:mm:ss.fff" at text[at], or the same in single quotes: 'd' in the template stands
// for a digit. at moves past it.
bool readTime(const std::wstring& text, size_t& at, int* f) {
    static const std::wstring shape = L"dddd-dd-dd dd:dd:dd.ddd";
    static const int widths[] = {4, 2, 2, 2, 2, 2, 3};
    const bool quoted = at < text.size() && text[at] == L'\'';
    const size_t from = at + quoted;
    if (text.size() < from + shape.size() + quoted) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const wchar_t c = text[from + i];
        if (shape[i] == L'd' ? !(c >= L'0' && c <= L'9') : c != shape[i]) return false;
    }
    if (quoted && text[from + shape.size()] != L'\'') return false;
    for (int k = 0, pos = static_cast<int>(from); k < 7; pos += widths[k] + 1, ++k)
        f[k] = std::stoi(text.substr(static_cast<size_t>(pos), static_cast<size_t>(widths[k])));
    at = from + shape.size() + quoted;
    return true;
}

// 1 to 9 digits at text[at], then the character after.
bool readCount(const std::wstring& text, size_t& at, wchar_t after, std::int64_t& value) {
    const size_t from = at;
    value = 0;
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
        if (at - from < 9) value = value * 10 + (text[at] - L'0');
    return at > from && at - from <= 9 && at < text.size() && text[at++] == after;
}

Reference referenceParse(const std::wstring& text) {
    Reference r;
    std::wstring head = text.substr(0, 7);
    for (wchar_t& c : head)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
    if (head != L"TAG:R,'") return r;
    const size_t close = text.find(L'\'', 7);
    if (close == std::wstring::npos) return r;
    const std::wstring ref = text.substr(7, close - 7);
    const size_t slash = ref.find(L'\\');
    if (slash == std::wstring::npos || slash == 0 || slash + 1 == ref.size()) return r;
    int f[14];
    size_t at = close + 1;
    if (at >= text.size() || text[at++] != L',' || !readTime(text, at, f)) return r;
    if (at >= text.size() || text[at++] != L',' || !readTime(text, at, f + 7)) return r;
    if (at < text.size()) {
        // ,'TIMESTEP=x,y' in any case, x from 1, y 1 to 7 or 257 to 263
        std::wstring step = text.substr(at, 11);
        for (wchar_t& c : step)
            if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
        if (step != L",'TIMESTEP=") return r;
        at += step.size();
        std::int64_t aggregate = 0;
        if (!readCount(text, at, L',', r.seconds) || r.seconds < 1 ||
            !readCount(text, at, L'\'', aggregate) || at != text.size())
            return r;
        if (!((aggregate >= 1 && aggregate <= 7) || (aggregate >= 257 && aggregate <= 263))) return r;
        r.aggregate = static_cast<int>(aggregate);
    }
    auto timeOk = [](const int* t) {
        return validDate(t[0], t[1], t[2]) && t[3] < 24 && t[4] < 60 && t[5] < 60;
    };
    // Year 0000 marks a span, which only the end may be.
    if (f[0] == 0 || !timeOk(f)) return r;
    r.archive = ref.substr(0, slash);
    r.tag = ref.substr(slash + 1);
    r.begin = referenceMs(f[0], f[1], f[2], f[3], f[4], f[5], f[6]);
    const int* e = f + 7;
    if (e[0] == 0) {
        if (e[1] != 0) return r;
        r.end = r.begin + e[2] * 86'400'000LL + e[3] * 3'600'000LL + e[4] * 60'000LL + e[5] * 1000LL + e[6];
    } else {
        if (!timeOk(e)) return r;
        r.end = referenceMs(e[0], e[1], e[2], e[3], e[4], e[5], e[6]);
    }
    r.ok = true;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Bytes as Latin-1 characters: the command's own characters are ASCII, names may be anything.
    std::wstring text(data, data + size);
    const station::ArchiveReadParse got = station::parseArchiveRead(text);
    const Reference want = referenceParse(text);
    FUZZ_CHECK(got.read.has_value() == want.ok, "parser %s, reference %s; error: %s",
               got.read ? "accepts" : "refuses", want.ok ? "accepts" : "refuses", got.error.c_str());
    if (!got.read) {
        FUZZ_CHECK(!got.error.empty() && got.position >= 1 && got.position <= text.size() + 1,
                   "a refusal must say what and where (position %zu of %zu)", got.position, text.size());
        return 0;
    }
    FUZZ_CHECK(got.read->archive == want.archive && got.read->tag == want.tag, "names differ");
    const Ms begin = station::runtime::storedTime(got.read->begin),
             end = station::runtime::storedTime(got.read->end);
    FUZZ_CHECK(begin == want.begin, "begin %lld, reference %lld", static_cast<long long>(begin),
               static_cast<long long>(want.begin));
    FUZZ_CHECK(end == want.end, "end %lld, reference %lld", static_cast<long long>(end),
               static_cast<long long>(want.end));
    const station::TimeStep step = got.read->step.value_or(station::TimeStep{});
    FUZZ_CHECK(got.read->step.has_value() == (want.aggregate != 0) && step.seconds == want.seconds &&
                   step.aggregate == want.aggregate,
               "time step %lld,%d, reference %lld,%d", static_cast<long long>(step.seconds), step.aggregate,
               static_cast<long long>(want.seconds), want.aggregate);
    return 0;
}
