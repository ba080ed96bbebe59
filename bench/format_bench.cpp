// Export file lines: formats and buffers complete value lines (row number, universal and local time,
// value) through the line writer and prints ns per line and lines per second; then writes the same
// lines to a file and compares every byte with a slow reference built from snprintf and the standard
// library's calendar.
//
// It also measures the 18 significant digits of a real by the standard library's
// std::to_chars(value, scientific, 17) against our own digits18, and what a complete line would cost
// with them.
//
// Usage: format_bench [lines]   (10 million by default)
#include "datasources/Variant.h"
#include "datasources/VariantText.h"
#include "export/ExportFormat.h"
#include "export/LineWriter.h"
#include "export/tests/ReferenceTime.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

using datasources::Variant;
using exporting::LineWriter;
using platform::LocalTime;
using platform::SysTime;

namespace {

#ifdef _WIN32
const char* const kNullDevice = "NUL";
#else
const char* const kNullDevice = "/dev/null";
#endif
const char* const kCaption = " GMT(+03:00) ";
constexpr std::size_t kValueCount = 1 << 16;

// One time stamp a second from 5 November 2008, with some milliseconds; local time three hours on.
SysTime universalOf(std::uint64_t i) {
    return std::chrono::sys_days{std::chrono::year{2008} / 11 / 5} + std::chrono::hours{7} +
           std::chrono::seconds{i} + platform::Milliseconds{i * 7 % 1000};
}
LocalTime localOf(std::uint64_t i) {
    return platform::localAt(universalOf(i), std::chrono::minutes{-180});
}

// Process values: measurements with all their digits, values with one to three decimals, whole numbers.
std::vector<Variant> processValues() {
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> reading(-50.0, 950.0);
    std::vector<Variant> values;
    for (std::size_t i = 0; i < kValueCount; ++i) {
        const double x = reading(random);
        switch (i % 4) {
        case 0:
        case 1:
            values.push_back(Variant::real(x));
            break;
        case 2:
            values.push_back(
                Variant::real(std::round(x * std::pow(10.0, i % 3 + 1)) / std::pow(10.0, i % 3 + 1)));
            break;
        default:
            values.push_back(Variant::real(std::round(x)));
            break;
        }
    }
    return values;
}

// Doubles of every exponent: random bit patterns.
std::vector<Variant> randomDoubles() {
    std::mt19937_64 random(7);
    std::vector<Variant> values;
    while (values.size() < kValueCount) {
        const double x = std::bit_cast<double>(random());
        if (std::isfinite(x)) values.push_back(Variant::real(x));
    }
    return values;
}

void writeLines(LineWriter& writer, const std::vector<Variant>& values, std::uint64_t from,
                std::uint64_t to) {
    for (std::uint64_t i = from; i < to; ++i)
        writer.writeValueLine(i + 1, universalOf(i), localOf(i), values[i % kValueCount]);
}

// Seconds of processor time this process used: on a shared machine the figure that load distorts least.
double cpuSeconds() {
#ifdef _WIN32
    FILETIME creation, exit, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) *
               1e-7;
    };
    return seconds(kernel) + seconds(user);
#else
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
#endif
}

// ---- the slow reference ----

// %.17e gives the 18 significant digits correctly rounded (glibc; MinGW's own printf, which
// libstdc++ selects); then the second rounding to 15 and the layout.
std::string referenceReal(double x, char separator) {
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
    if (x == 0) return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%.17e", std::fabs(x));
    std::string digits = std::string(1, text[0]) + std::string(text + 2, 17);
    int k = std::atoi(text + 20);
    long long fifteen = std::atoll(digits.substr(0, 15).c_str());
    if (digits[15] >= '5') ++fifteen;
    std::string d = std::to_string(fifteen);
    if (d.size() > 15) {
        d.pop_back();
        ++k;
    }
    while (d.size() > 1 && d.back() == '0')
        d.pop_back();
    const int e = k + 1;
    std::string s;
    if (e < -3 || e > 15)
        s = d.substr(0, 1) + (d.size() > 1 ? separator + d.substr(1) : "") + "E" + std::to_string(k);
    else if (e <= 0)
        s = "0" + std::string(1, separator) + std::string(static_cast<std::size_t>(-e), '0') + d;
    else if (static_cast<int>(d.size()) <= e)
        s = d + std::string(static_cast<std::size_t>(e) - d.size(), '0');
    else
        s = d.substr(0, static_cast<std::size_t>(e)) + separator + d.substr(static_cast<std::size_t>(e));
    return (x < 0 ? "-" : "") + s;
}

std::string referenceLine(std::uint64_t i, const Variant& value, platform::Separators separators) {
    return std::to_string(i + 1) + " " + exporting::reference::timeText(universalOf(i), separators.time) +
           " " + exporting::reference::timeText(localOf(i), separators.time) + " " +
           referenceReal(value.realValue(), separators.decimal) + "\r\n";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the lines a million at a time into a file and compares each chunk with the reference.
bool checkBytes(const std::vector<Variant>& values, std::uint64_t lines, platform::Separators separators) {
    const std::string path = (std::filesystem::temp_directory_path() / "tarvello-format-bench.txt").string();
    constexpr std::uint64_t kChunk = 1'000'000;
    bool same = true;
    for (std::uint64_t from = 0; from < lines && same; from += kChunk) {
        const std::uint64_t to = std::min(lines, from + kChunk);
        LineWriter writer(separators);
        writer.create(path);
        if (from == 0) writer.writeHeader(kCaption);
        writeLines(writer, values, from, to);
        writer.close();
        const std::string got = readFile(path);
        std::string want = from == 0 ? exporting::headerLine(kCaption) : std::string();
        for (std::uint64_t i = from; i < to; ++i)
            want += referenceLine(i, values[i % kValueCount], separators);
        if (got != want) {
            std::size_t at = 0;
            while (at < got.size() && at < want.size() && got[at] == want[at])
                ++at;
            const std::size_t line = want.rfind('\n', at) == std::string::npos ? 0 : want.rfind('\n', at) + 1;
            std::printf("  MISMATCH in lines %llu..%llu at byte %zu:\n    got  %s\n    want %s\n",
                        static_cast<unsigned long long>(from), static_cast<unsigned long long>(to), at,
                        got.substr(line, 80).c_str(), want.substr(line, 80).c_str());
            same = false;
        }
    }
    std::filesystem::remove(path);
    return same;
}

// The 18 digits as std::to_chars gives them: d.ddddddddddddddddde[+-]x, correctly rounded.
datasources::Digits18 digitsByToChars(double x) {
    char text[40];
    const char* end =
        std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific, 17).ptr;
    std::uint64_t digits = static_cast<std::uint64_t>(text[0] - '0');
    for (int i = 2; i < 19; ++i)
        digits = digits * 10 + static_cast<std::uint64_t>(text[i] - '0');
    int exponent = 0;
    std::from_chars(text[20] == '+' ? text + 21 : text + 20, end, exponent);
    return {digits, exponent};
}

// Processor ns a value of the digit function over the values, best of three passes; 0 when the two
// functions disagree on any value.
template <typename Digits>
double digitsNs(Digits digits, const std::vector<Variant>& values, std::uint64_t count) {
    double best = 1e300;
    std::uint64_t sum = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const double start = cpuSeconds();
        for (std::uint64_t i = 0; i < count; ++i) {
            const double x = values[i % kValueCount].realValue();
            if (x != 0) sum += digits(x).digits; // zero has no significant digits: the formatter prints 0
        }
        best = std::min(best, cpuSeconds() - start);
    }
    if (sum == 1) std::printf(" "); // keeps the loop
    return best * 1e9 / static_cast<double>(count);
}

// Returns the processor ns a line.
double run(const char* name, const std::vector<Variant>& values, std::uint64_t lines,
           platform::Separators separators);

void compareDigits(const char* name, const std::vector<Variant>& values, std::uint64_t lines, double lineNs) {
    for (const Variant& v : values)
        if (v.realValue() != 0 && datasources::digits18(v.realValue()) != digitsByToChars(v.realValue())) {
            std::printf("  to_chars DIFFERS from digits18 at %.17g\n", v.realValue());
            std::exit(1);
        }
    const double ours = digitsNs([](double x) { return datasources::digits18(x); }, values, lines);
    const double standard = digitsNs(digitsByToChars, values, lines);
    const double withStandard = lineNs - ours + standard;
    std::printf("%-26s digits18 %.1f ns, to_chars(scientific, 17) %.1f ns (the same digits): a line %.1f ns "
                "now, %.1f ns with to_chars (%+.0f %%)\n",
                name, ours, standard, lineNs, withStandard, (withStandard / lineNs - 1) * 100);
    std::fflush(stdout);
}

// The best of three passes into the null device: formatting and buffering, the writes cost nothing.
// Wall-clock and processor time per line.
double run(const char* name, const std::vector<Variant>& values, std::uint64_t lines,
           platform::Separators separators) {
    double wall = 1e300, cpu = 1e300;
    for (int pass = 0; pass < 3; ++pass) {
        LineWriter writer(separators);
        writer.create(kNullDevice);
        const double cpuStart = cpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        writer.writeHeader(kCaption);
        writeLines(writer, values, 0, lines);
        writer.close();
        wall =
            std::min(wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        cpu = std::min(cpu, cpuSeconds() - cpuStart);
    }
    const double n = static_cast<double>(lines);
    std::printf("%-26s %llu lines  %.1f ns/line (%.1f ns of processor time)  %.2f million lines/s\n", name,
                static_cast<unsigned long long>(lines), wall * 1e9 / n, cpu * 1e9 / n, n / wall / 1e6);
    std::fflush(stdout);
    if (std::getenv("FORMAT_BENCH_NO_CHECK")) return cpu * 1e9 / n;
    const auto checkStart = std::chrono::steady_clock::now();
    const bool same = checkBytes(values, lines, separators);
    std::printf("  bytes %s the reference (checked in %.1f s)\n", same ? "identical to" : "DIFFER from",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - checkStart).count());
    std::fflush(stdout);
    if (!same) std::exit(1);
    return cpu * 1e9 / n;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint64_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
    const std::vector<Variant> process = processValues(), random = randomDoubles();
    const double processLine = run("process values, '.' ':'", process, lines, {':', '.'});
    const double randomLine = run("random doubles, ',' '.'", random, lines, {'.', ','});
    compareDigits("process values", process, lines, processLine);
    compareDigits("random doubles", random, lines, randomLine);
    return 0;
}
