#pragma once
// Times as text by a pattern, the one way the system writes a time (in the spirit of Howard Hinnant's
// date::format, with the letters of the patterns the files use):
//
//     platform::TimeFormatter<"dd.MM.yyyy HH:mm:ss.z"> f(platform::separators());
//     char* end = f.format(t, out);  // 05.11.2008 07:00:00.250
//
//   yyyy  the year: four digits at least, a '-' before a year before 1
//   MM dd the month and the day, two digits
//   HH    the hour of a 24-hour clock; mm the minute; ss the second, two digits each
//   fff   the milliseconds, three digits; z the milliseconds without leading zeros (0 to 999)
//   :     the time separator of the separators given
//   ,     the decimal separator of the separators given: the mark before a fraction of a second
//   '...' literal text; '' a quote, inside or outside; any other character but a letter stands for itself
//
// A time stamp's milliseconds are its own: the formatter does not round. A pattern is checked when it
// compiles, and its pieces are written one after the other, with no pass over the pattern at run time.
// The text of the pattern up to its first field finer than a minute (the date, the hour and the
// minute, which the next time stamps of an archive mostly share) is kept for the last minute printed
// and copied for each time within that minute.
#include "platform/DateTime.h"
#include "platform/Regional.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace platform {

template <std::size_t N> struct TimePattern {
    char text[N] = {};
    consteval TimePattern(const char (&pattern)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = pattern[i];
    }
    static constexpr std::size_t size() { return N - 1; }
};

namespace time_pattern {

enum class Piece : unsigned char {
    Literal,
    TimeSeparator,
    DecimalSeparator,
    Year,
    Month,
    Day,
    Hour, // the time fields: from here on
    Minute,
    Second,
    Milliseconds,
    TrimmedMilliseconds,
};

struct Token {
    Piece piece = Piece::Literal;
    char literal = 0;
};

// The fields that change within a minute.
constexpr bool isWithinMinute(Piece p) {
    return p >= Piece::Second;
}

// The most characters a piece takes: a year of std::chrono::year has a sign and five digits at most.
constexpr std::size_t widthOf(Piece p) {
    switch (p) {
    case Piece::Year:
        return 6;
    case Piece::Month:
    case Piece::Day:
    case Piece::Hour:
    case Piece::Minute:
    case Piece::Second:
        return 2;
    case Piece::Milliseconds:
    case Piece::TrimmedMilliseconds:
        return 3;
    default:
        return 1;
    }
}

template <std::size_t N> struct Tokens {
    std::array<Token, N> token{};
    std::size_t count = 0;
    std::size_t firstWithinMinute = 0; // the pieces of a whole minute come before it
};

// Not constexpr: a pattern that reaches it does not compile, and the compiler names it.
inline void invalidTimePattern() {}

template <TimePattern P> consteval auto parse() {
    Tokens<P.size() + 1> t{};
    const auto add = [&t](Piece piece, char literal = 0) { t.token[t.count++] = Token{piece, literal}; };
    const auto letters = [](std::size_t at) {
        std::size_t n = 1;
        while (at + n < P.size() && P.text[at + n] == P.text[at])
            ++n;
        return n;
    };
    for (std::size_t i = 0; i < P.size();) {
        const char c = P.text[i];
        if (c == '\'' && i + 1 < P.size() && P.text[i + 1] == '\'') {
            add(Piece::Literal, '\'');
            i += 2;
            continue;
        }
        if (c == '\'') {
            for (++i;; ++i) {
                if (i >= P.size()) invalidTimePattern(); // an unclosed quote
                if (P.text[i] == '\'') {
                    if (i + 1 < P.size() && P.text[i + 1] == '\'') {
                        add(Piece::Literal, '\'');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                add(Piece::Literal, P.text[i]);
            }
            continue;
        }
        if (c == ':') {
            add(Piece::TimeSeparator);
            ++i;
            continue;
        }
        if (c == ',') {
            add(Piece::DecimalSeparator);
            ++i;
            continue;
        }
        if ((c < 'a' || c > 'z') && (c < 'A' || c > 'Z')) {
            add(Piece::Literal, c);
            ++i;
            continue;
        }
        const std::size_t n = letters(i);
        if (c == 'y' && n == 4)
            add(Piece::Year);
        else if (c == 'M' && n == 2)
            add(Piece::Month);
        else if (c == 'd' && n == 2)
            add(Piece::Day);
        else if (c == 'H' && n == 2)
            add(Piece::Hour);
        else if (c == 'm' && n == 2)
            add(Piece::Minute);
        else if (c == 's' && n == 2)
            add(Piece::Second);
        else if (c == 'f' && n == 3)
            add(Piece::Milliseconds);
        else if (c == 'z' && n == 1)
            add(Piece::TrimmedMilliseconds);
        else
            invalidTimePattern(); // a letter that is no field: quote it
        i += n;
    }
    t.firstWithinMinute = t.count;
    for (std::size_t k = t.count; k-- > 0;)
        if (isWithinMinute(t.token[k].piece)) t.firstWithinMinute = k;
    return t;
}

inline char* twoDigits(unsigned v, char* out) {
    out[0] = static_cast<char>('0' + v / 10);
    out[1] = static_cast<char>('0' + v % 10);
    return out + 2;
}

// Four digits at least, five for the years of std::chrono::year beyond them (to 32767), with a sign
// before the year 1.
inline char* year(int y, char* out) {
    if (y < 0) {
        *out++ = '-';
        y = -y;
    }
    if (y >= 10000) {
        *out++ = static_cast<char>('0' + y / 10000);
        y %= 10000;
    }
    out[0] = static_cast<char>('0' + y / 1000);
    out[1] = static_cast<char>('0' + y / 100 % 10);
    out[2] = static_cast<char>('0' + y / 10 % 10);
    out[3] = static_cast<char>('0' + y % 10);
    return out + 4;
}

} // namespace time_pattern

template <TimePattern P> class TimeFormatter {
    static constexpr auto kTokens = time_pattern::parse<P>();
    static constexpr std::size_t kMinuteEnd = kTokens.firstWithinMinute;
    static constexpr std::int64_t kMsPerMinute = 60'000;

    static constexpr std::size_t widths(std::size_t from, std::size_t to) {
        std::size_t n = 0;
        for (std::size_t k = from; k < to; ++k)
            n += time_pattern::widthOf(kTokens.token[k].piece);
        return n;
    }
    // The minute's text is copied whole, in words: its buffer is rounded up to 8 bytes.
    static constexpr std::size_t kMinuteRoom = (widths(0, kMinuteEnd) + 7) / 8 * 8;

  public:
    // The most bytes format() writes at out: the whole minute buffer, whatever the minute's length.
    static constexpr std::size_t kMax = kMinuteRoom + widths(kMinuteEnd, kTokens.count);

    // separators: the time and the decimal separator that the pattern's ':' and ',' stand for.
    explicit TimeFormatter(Separators separators = {}) : separators_(separators) {}

    // Writes the time and returns the end; all kMax bytes at out may change.
    template <class Clock> char* format(std::chrono::time_point<Clock, Milliseconds> t, char* out) {
        // Both clocks count their calendar from 1970-01-01.
        return format(t.time_since_epoch().count(), out);
    }

    template <class Clock> std::string text(std::chrono::time_point<Clock, Milliseconds> t) {
        char buffer[kMax];
        return std::string(buffer, format(t, buffer));
    }

  private:
    struct Fields {
        int year;
        unsigned month, day;
    };

    char* format(std::int64_t sinceEpoch, char* out) {
        // One comparison tells a time of the minute kept; unsigned, it also tells the times before it.
        auto inMinute = static_cast<std::uint64_t>(sinceEpoch) - static_cast<std::uint64_t>(minuteStart_);
        if (inMinute >= kMsPerMinute) {
            newMinute(sinceEpoch);
            inMinute = static_cast<std::uint64_t>(sinceEpoch - minuteStart_);
        }
        std::memcpy(out, minute_, kMinuteRoom); // a fixed copy: the rest overwrites what is beyond
        out += minuteLength_;
        // Unsigned: the divisions by constants need no correction for a sign.
        const auto ms = minuteOfDay_ + static_cast<unsigned>(inMinute);
        const Separators separators = separators_;
        return [&]<std::size_t... K>(std::index_sequence<K...>) {
            ((out = piece<kMinuteEnd + K>(out, ms, separators)), ...);
            return out;
        }
        (std::make_index_sequence<kTokens.count - kMinuteEnd>{});
    }

    void newMinute(std::int64_t sinceEpoch) {
        const auto minute = std::chrono::floor<std::chrono::minutes>(Milliseconds{sinceEpoch});
        const auto day = std::chrono::floor<std::chrono::days>(minute);
        const std::chrono::year_month_day date{std::chrono::sys_days{day}};
        fields_.year = static_cast<int>(date.year());
        fields_.month = static_cast<unsigned>(date.month());
        fields_.day = static_cast<unsigned>(date.day());
        minuteOfDay_ = static_cast<unsigned>(Milliseconds{minute - day}.count());
        char* out = minute_;
        [&]<std::size_t... K>(std::index_sequence<K...>) {
            ((out = piece<K>(out, minuteOfDay_, separators_)), ...);
        }
        (std::make_index_sequence<kMinuteEnd>{});
        minuteLength_ = static_cast<std::size_t>(out - minute_);
        minuteStart_ = Milliseconds{minute}.count();
    }

    // ms: the time of day in milliseconds. It and the separators come as values: what out writes may
    // alias the members, which would be read again after each character.
    template <std::size_t K>
    char* piece(char* out, [[maybe_unused]] unsigned ms, [[maybe_unused]] Separators separators) const {
        using time_pattern::Piece;
        constexpr time_pattern::Token token = kTokens.token[K];
        if constexpr (token.piece == Piece::Literal) {
            *out = token.literal;
            return out + 1;
        } else if constexpr (token.piece == Piece::TimeSeparator) {
            *out = separators.time;
            return out + 1;
        } else if constexpr (token.piece == Piece::DecimalSeparator) {
            *out = separators.decimal;
            return out + 1;
        } else if constexpr (token.piece == Piece::Year) {
            return time_pattern::year(fields_.year, out);
        } else if constexpr (token.piece == Piece::Month) {
            return time_pattern::twoDigits(fields_.month, out);
        } else if constexpr (token.piece == Piece::Day) {
            return time_pattern::twoDigits(fields_.day, out);
        } else if constexpr (token.piece == Piece::Hour) {
            return time_pattern::twoDigits(ms / 3'600'000, out);
        } else if constexpr (token.piece == Piece::Minute) {
            return time_pattern::twoDigits(ms / 60'000 % 60, out);
        } else if constexpr (token.piece == Piece::Second) {
            return time_pattern::twoDigits(ms / 1000 % 60, out);
        } else if constexpr (token.piece == Piece::Milliseconds) {
            const unsigned z = ms % 1000;
            out[0] = static_cast<char>('0' + z / 100);
            out[1] = static_cast<char>('0' + z / 10 % 10);
            out[2] = static_cast<char>('0' + z % 10);
            return out + 3;
        } else {
            const unsigned z = ms % 1000;
            if (z >= 100) *out++ = static_cast<char>('0' + z / 100);
            if (z >= 10) *out++ = static_cast<char>('0' + z / 10 % 10);
            *out++ = static_cast<char>('0' + z % 10);
            return out;
        }
    }

    Separators separators_;
    // The start of the minute kept, in ms since the epoch: at first one that no time stamp is within.
    std::int64_t minuteStart_ = std::numeric_limits<std::int64_t>::min();
    unsigned minuteOfDay_ = 0; // the same as a time of day
    Fields fields_{};
    char minute_[kMinuteRoom > 0 ? kMinuteRoom : 1] = {};
    std::size_t minuteLength_ = 0;
};

} // namespace platform
