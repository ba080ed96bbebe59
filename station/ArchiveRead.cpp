/*
 * Parses the archive read command into an ArchiveRead, or into an error message with the 1-based
 * position where parsing first went wrong. One Parser walks the text left to right with a single
 * cursor. Each step either consumes its piece and returns true, or records a Fault through fail
 * and returns false. parseArchiveRead chains the steps with && in the command's order, so the
 * first failing step stops the rest. The end time is read after the begin time because a relative
 * end is added to it.
 */
#include "station/ArchiveRead.h"

#include "platform/DateTime.h"

namespace station {
namespace {

// A 0-based index into the command where the fault was found (parseArchiveRead adds 1), and the
// message.
struct Fault {
    std::size_t at;
    std::string what;
};

class Parser {
  public:
    explicit Parser(std::wstring_view text) : text_(text) {}

    std::optional<Fault> fault;

    bool atEnd() const { return pos_ >= text_.size(); }
    std::size_t pos() const { return pos_; }

    // Only the first fault is kept, so a later failing check cannot overwrite where parsing first
    // went wrong. Returning false lets callers write return fail(...).
    bool fail(std::size_t at, std::string what) {
        if (!fault) fault = Fault{at, std::move(what)};
        return false;
    }

    bool expect(wchar_t c, const std::string& context) {
        if (!atEnd() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        // The expected character is narrowed to char, which holds for the ASCII punctuation every
        // caller passes. A blank is spelled out because a bare ' ' would be hard to read in a
        // message.
        const std::string shown = c == L' ' ? "a blank" : std::string("'") + static_cast<char>(c) + "'";
        return fail(pos_, "expected " + shown + " " + context);
    }

    // Exactly n digits.
    bool number(int n, int& value, const std::string& context) {
        // Reads exactly n digits and fails at the first non-digit: a one-digit month such as 1-
        // fails at the '-' where the second digit belongs. With n at most 4 the value stays at
        // most 9999.
        value = 0;
        for (int k = 0; k < n; ++k) {
            if (atEnd() || text_[pos_] < L'0' || text_[pos_] > L'9')
                return fail(pos_, "expected a digit " + context);
            value = value * 10 + (text_[pos_++] - L'0');
        }
        return true;
    }

    // The word in any case.
    bool literal(std::wstring_view word, const std::string& error) {
        // Only lowercase ASCII letters are raised, so word must be written in uppercase: timestep=
        // matches L"TIMESTEP=". At the end of the text got is 0, which matches no character of
        // word, so a cut-off word fails where it stops.
        for (wchar_t c : word) {
            wchar_t got = atEnd() ? 0 : text_[pos_];
            if (got >= L'a' && got <= L'z') got = static_cast<wchar_t>(got - 32);
            if (got != c) return fail(pos_, error);
            ++pos_;
        }
        return true;
    }

    // 1 to 9 digits.
    bool count(std::int64_t& value, const std::string& what) {
        const std::size_t start = pos_;
        value = 0;
        // Stops after 9 digits so the value stays below 10^9 and fits the int cast for the
        // aggregate. A tenth digit is left in place and the next expect fails on it: 1234567890
        // reads 123456789, then the ',' is expected at the 0.
        while (!atEnd() && text_[pos_] >= L'0' && text_[pos_] <= L'9' && pos_ - start < 9)
            value = value * 10 + (text_[pos_++] - L'0');
        // No digit at all is a fault at the place where one should begin.
        return pos_ > start || fail(pos_, "expected " + what);
    }

    // 'TIMESTEP=<seconds>,<aggregate>'
    bool timeStep(std::optional<TimeStep>& step) {
        const std::string in = " in the TIMESTEP argument ('TIMESTEP=x,y')";
        TimeStep s;
        if (!expect(L'\'', "before the TIMESTEP argument") ||
            !literal(L"TIMESTEP=", "the argument after the end time must be 'TIMESTEP=x,y'"))
            return false;
        const std::size_t secondsAt = pos_;
        if (!count(s.seconds, "the period in seconds" + in)) return false;
        // count accepts 0, which would make periods of no length; it is refused at the digits'
        // start.
        if (s.seconds < 1) return fail(secondsAt, "the period must be at least 1 second" + in);
        std::int64_t aggregate = 0;
        if (!expect(L',', "after the period" + in)) return false;
        const std::size_t aggregateAt = pos_;
        if (!count(aggregate, "the aggregate" + in)) return false;
        // For example, TIMESTEP=60,261 asks for 60-second periods with aggregate 261, which is
        // kInterpolated (256) plus kAvg (5).
        if (!isAggregate(static_cast<int>(aggregate)))
            return fail(aggregateAt,
                        "aggregate " + std::to_string(aggregate) + " is not 1 to 7 or 257 to 263" + in);
        s.aggregate = static_cast<int>(aggregate);
        if (!expect(L'\'', "after the TIMESTEP argument")) return false;
        // step is set only after the closing quote was read.
        step = s;
        return true;
    }

    // '<archive>\<tag>'
    bool reference(ArchiveRead& read) {
        const std::size_t open = pos_;
        if (!expect(L'\'', "before the tag reference")) return false;
        // The reference ends at the next single quote, so neither name can contain one.
        const auto close = text_.find(L'\'', pos_);
        if (close == std::wstring_view::npos) return fail(open, "the tag reference has no closing quote");
        const std::wstring_view ref = text_.substr(pos_, close - pos_);
        // Splits at the first backslash, so 'A\B\C' gives archive A and tag B\C.
        const auto slash = ref.find(L'\\');
        // These faults point at the reference's first character after the opening quote; the
        // missing-tag fault points at the closing quote.
        if (slash == std::wstring_view::npos) return fail(pos_, "the tag reference must be archive\\tag");
        if (slash == 0) return fail(pos_, "the tag reference has no archive name");
        if (slash + 1 == ref.size()) return fail(pos_ + slash + 1, "the tag reference has no tag name");
        read.archive = std::wstring(ref.substr(0, slash));
        read.tag = std::wstring(ref.substr(slash + 1));
        // The cursor moves past the closing quote only once both names are stored.
        pos_ = close + 1;
        return true;
    }

    // yyyy-MM-dd HH:mm:ss.fff, in single quotes as the provider's manual writes it or without them; a
    // year 0000 makes it a span when spanAllowed.
    bool time(const char* which, bool spanAllowed, platform::SysTime begin, platform::SysTime& at) {
        // The opening quote is optional, but once it is read the closing one is required.
        const bool quoted = !atEnd() && text_[pos_] == L'\'';
        if (quoted) ++pos_;
        return bareTime(which, spanAllowed, begin, at) &&
               (!quoted || expect(L'\'', std::string("to close the ") + which + " time"));
    }

    bool bareTime(const char* which, bool spanAllowed, platform::SysTime begin, platform::SysTime& at) {
        const std::string in = std::string("in the ") + which + " time (yyyy-MM-dd HH:mm:ss.fff)";
        const std::size_t start = pos_;
        if (atEnd()) return fail(pos_, std::string("the ") + which + " time is missing");
        int year, month, day, hour, minute, second, milli;
        if (!number(4, year, in) || !expect(L'-', in)) return false;
        const std::size_t monthAt = pos_;
        if (!number(2, month, in) || !expect(L'-', in)) return false;
        const std::size_t dayAt = pos_;
        if (!number(2, day, in) || !expect(L' ', in)) return false;
        const std::size_t hourAt = pos_;
        if (!number(2, hour, in) || !expect(L':', in)) return false;
        const std::size_t minuteAt = pos_;
        if (!number(2, minute, in) || !expect(L':', in)) return false;
        const std::size_t secondAt = pos_;
        if (!number(2, second, in) || !expect(L'.', in) || !number(3, milli, in)) return false;

        // Year 0000 marks a span: each field is a count added to begin, with no calendar range
        // check. So 0000-00-01 30:00:00.000 lands 1 day and 30 hours after begin. Only the end
        // time passes spanAllowed, and the begin it adds to was parsed first.
        if (year == 0) {
            if (!spanAllowed) return fail(start, std::string("year 0000 in the ") + which + " time");
            if (month != 0)
                return fail(monthAt, "a relative end time has the month 00 (0000-00-DD HH:MM:SS.fff)");
            using namespace std::chrono;
            at = begin + days{day} + hours{hour} + minutes{minute} + seconds{second} + milliseconds{milli};
            return true;
        }
        const std::string of = std::string(" in the ") + which + " time";
        // number yields only 0 to 99 (or 0 to 9999 for the year), so no field is negative. Only
        // the upper bounds, and the lower bounds of month and day, need checks. The day's bound
        // depends on the year and month.
        if (month < 1 || month > 12)
            return fail(monthAt, "month " + std::to_string(month) + " out of range" + of);
        if (day < 1 || day > platform::daysInMonth(year, month))
            return fail(dayAt, "day " + std::to_string(day) + " out of range" + of);
        if (hour > 23) return fail(hourAt, "hour " + std::to_string(hour) + " out of range" + of);
        if (minute > 59) return fail(minuteAt, "minute " + std::to_string(minute) + " out of range" + of);
        if (second > 59) return fail(secondAt, "second " + std::to_string(second) + " out of range" + of);
        // The ranges above are checked before the fields reach civilDay and clockTime. The result
        // is that day's midnight plus the time of day.
        at = std::chrono::sys_days{*platform::civilDay(year, month, day)} +
             *platform::clockTime(hour, minute, second, milli);
        return true;
    }

  private:
    std::wstring_view text_;
    std::size_t pos_ = 0;
};

} // namespace

ArchiveReadParse parseArchiveRead(std::wstring_view command) {
    Parser p(command);
    ArchiveRead read;
    // After the end time the text may stop, or go on with a comma and the TIMESTEP argument, after
    // which nothing may follow. Every false path goes through fail, so fault is set whenever ok is
    // false.
    const bool ok = p.literal(L"TAG:R,", "the command must begin with TAG:R,") && p.reference(read) &&
                    p.expect(L',', "after the tag reference") && p.time("begin", false, {}, read.begin) &&
                    p.expect(L',', "after the begin time") && p.time("end", true, read.begin, read.end) &&
                    (p.atEnd() || (p.expect(L',', "after the end time") && p.timeStep(read.step))) &&
                    (p.atEnd() || p.fail(p.pos(), "unexpected text after the TIMESTEP argument"));
    ArchiveReadParse result;
    if (ok) {
        result.read = std::move(read);
    } else {
        result.error = p.fault->what;
        // Turns the 0-based index into the 1-based position the header promises.
        result.position = p.fault->at + 1;
    }
    return result;
}

} // namespace station
