// Zones from the tz database's own formats: the TZif file and the POSIX TZ rule in its footer.
#include "platform/TimeZone.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

namespace platform {
namespace {

using std::chrono::minutes;

// Seconds from 1970-01-01, the tz database's epoch, clamped to some million years so that the "big
// bang" change of some files does not overflow in milliseconds.
SysTime fromUnixSeconds(std::int64_t seconds) {
    constexpr std::int64_t kLimit = 100'000'000'000'000;
    return SysTime{std::chrono::seconds{std::clamp(seconds, -kLimit, kLimit)}};
}

// Seconds east of Greenwich to a bias in whole minutes, rounded (local mean times have seconds).
// Halves round away from zero.
minutes biasFromUtOffset(std::int64_t seconds) {
    const std::int64_t west = -seconds;
    return minutes{west >= 0 ? (west + 30) / 60 : -((-west + 30) / 60)};
}

// ---- POSIX TZ rules: std offset [dst [offset] [,start[/time],end[/time]]] ----

struct PosixDate {
    enum Kind { Julian1, Julian0, MonthWeekDay } kind = MonthWeekDay;
    int month = 0, week = 0, weekday = 0, day = 0;
    Milliseconds time = std::chrono::hours{2};

    ChangeDate inYear(int year) const {
        ChangeDate d;
        d.timeOfDay = time;
        if (kind == MonthWeekDay) {
            d.month = month;
            d.week = week;
            d.weekday = weekday;
        } else {
            // Jn counts 1..365 and never counts 29 February; n counts 0..365 and does.
            d.month = 1;
            d.day =
                kind == Julian0 ? day + 1 : day + (std::chrono::year{year}.is_leap() && day >= 60 ? 1 : 0);
        }
        return d;
    }
};

class PosixParser {
  public:
    explicit PosixParser(const std::string& text) : s_(text) {}

    std::optional<YearRule> rule(PosixDate& start, PosixDate& end, bool& hasDst) {
        if (!name()) return std::nullopt;
        const auto standard = offset();
        if (!standard) return std::nullopt;
        hasDst = false;
        YearRule r;
        r.bias = biasFromUtOffset(*standard);
        if (done()) return r;
        if (!name()) return std::nullopt;
        hasDst = true;
        std::int64_t daylight = *standard + 3600; // one hour further east
        if (!done() && peek() != ',') {
            const auto given = offset();
            if (!given) return std::nullopt;
            daylight = *given;
        }
        r.daylightBias = biasFromUtOffset(daylight) - r.bias;
        // Without dates, the United States' rule, as the C library assumes.
        start = PosixDate{PosixDate::MonthWeekDay, 3, 2, 0, 0};
        end = PosixDate{PosixDate::MonthWeekDay, 11, 1, 0, 0};
        if (done()) return r;
        if (!eat(',') || !date(start) || !eat(',') || !date(end) || !done()) return std::nullopt;
        return r;
    }

  private:
    bool done() const { return i_ == s_.size(); }
    char peek() const { return done() ? '\0' : s_[i_]; }
    bool eat(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }

    bool name() {
        if (eat('<')) {
            const std::size_t close = s_.find('>', i_);
            if (close == std::string::npos || close - i_ < 3) return false;
            i_ = close + 1;
            return true;
        }
        const std::size_t from = i_;
        while (std::isalpha(static_cast<unsigned char>(peek())))
            ++i_;
        return i_ - from >= 3;
    }

    std::optional<int> number(int max) {
        if (!std::isdigit(static_cast<unsigned char>(peek()))) return std::nullopt;
        int n = 0;
        while (std::isdigit(static_cast<unsigned char>(peek()))) {
            n = n * 10 + (s_[i_++] - '0');
            if (n > max) return std::nullopt;
        }
        return n;
    }

    // A zone offset, [+-]hh[:mm[:ss]] counted west of Greenwich, as seconds east (as the TZif file has
    // them).
    std::optional<std::int64_t> offset() {
        const auto t = signedHms(24);
        if (!t) return std::nullopt;
        return -*t;
    }

    // [+-]hh[:mm[:ss]] in seconds.
    std::optional<std::int64_t> signedHms(int maxHours) {
        int sign = 1;
        if (eat('-'))
            sign = -1;
        else
            eat('+');
        const auto h = number(maxHours);
        if (!h) return std::nullopt;
        std::int64_t seconds = *h * 3600LL;
        if (eat(':')) {
            const auto m = number(59);
            if (!m) return std::nullopt;
            seconds += *m * 60;
            if (eat(':')) {
                const auto sec = number(59);
                if (!sec) return std::nullopt;
                seconds += *sec;
            }
        }
        return sign * seconds;
    }

    bool date(PosixDate& d) {
        if (eat('M')) {
            const auto m = number(12);
            if (!m || *m < 1 || !eat('.')) return false;
            const auto w = number(5);
            if (!w || *w < 1 || !eat('.')) return false;
            const auto wd = number(6);
            if (!wd) return false;
            d = PosixDate{PosixDate::MonthWeekDay, *m, *w, *wd, 0};
        } else if (eat('J')) {
            const auto n = number(365);
            if (!n || *n < 1) return false;
            d = PosixDate{PosixDate::Julian1, 0, 0, 0, *n};
        } else {
            const auto n = number(365);
            if (!n) return false;
            d = PosixDate{PosixDate::Julian0, 0, 0, 0, *n};
        }
        if (eat('/')) {
            const auto t = signedHms(167); // TZif version 3 allows -167..167 hours
            if (!t) return false;
            d.time = std::chrono::seconds{*t};
        }
        return true;
    }

    const std::string& s_;
    std::size_t i_ = 0;
};

// ---- TZif ----

class Reader {
  public:
    Reader(const std::string& bytes, std::size_t at) : b_(bytes), at_(at) {}
    bool has(std::size_t n) const { return at_ <= b_.size() && b_.size() - at_ >= n; }
    std::int64_t be(int width) {
        std::uint64_t v = 0;
        for (int k = 0; k < width; ++k)
            v = v << 8 | static_cast<unsigned char>(b_[at_++]);
        if (width == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return static_cast<std::int64_t>(v);
    }
    unsigned char byte() { return static_cast<unsigned char>(b_[at_++]); }
    void skip(std::size_t n) { at_ += n; }
    std::size_t at() const { return at_; }

  private:
    const std::string& b_;
    std::size_t at_;
};

struct Header {
    char version = 0;
    std::uint32_t isut = 0, isstd = 0, leap = 0, time = 0, type = 0, chars = 0;
};

std::optional<Header> header(Reader& r) {
    if (!r.has(44)) return std::nullopt;
    Header h;
    for (char c : {'T', 'Z', 'i', 'f'})
        if (r.byte() != static_cast<unsigned char>(c)) return std::nullopt;
    h.version = static_cast<char>(r.byte());
    r.skip(15);
    h.isut = static_cast<std::uint32_t>(r.be(4));
    h.isstd = static_cast<std::uint32_t>(r.be(4));
    h.leap = static_cast<std::uint32_t>(r.be(4));
    h.time = static_cast<std::uint32_t>(r.be(4));
    h.type = static_cast<std::uint32_t>(r.be(4));
    h.chars = static_cast<std::uint32_t>(r.be(4));
    if (h.type == 0 || h.type > 256 || h.time > 1'000'000 || h.chars > 1'000'000 || h.leap > 1'000'000 ||
        (h.isut != 0 && h.isut != h.type) || (h.isstd != 0 && h.isstd != h.type))
        return std::nullopt;
    return h;
}

std::size_t blockSize(const Header& h, int timeWidth) {
    return std::size_t{h.time} * (timeWidth + 1) + std::size_t{h.type} * 6 + h.chars +
           std::size_t{h.leap} * (timeWidth + 4) + h.isstd + h.isut;
}

class TzifZone : public Zone {
  public:
    TzifZone(std::vector<SysTime> changes, std::vector<ZoneOffset> offsets, std::unique_ptr<Zone> tail)
        : changes_(std::move(changes)), offsets_(std::move(offsets)), tail_(std::move(tail)) {}

    OffsetSpan offsetAt(SysTime u) const override {
        // offsets_[i] holds from changes_[i - 1] to changes_[i].
        const std::size_t i = static_cast<std::size_t>(std::upper_bound(changes_.begin(), changes_.end(), u) -
                                                       changes_.begin());
        const SysTime from = i == 0 ? kSpanMin : changes_[i - 1];
        if (i < changes_.size()) return {offsets_[i], from, changes_[i]};
        if (!tail_) return {offsets_[i], from, kSpanMax};
        OffsetSpan span = tail_->offsetAt(u);
        span.from = std::max(span.from, from);
        return span;
    }

  private:
    std::vector<SysTime> changes_;
    std::vector<ZoneOffset> offsets_;
    std::unique_ptr<Zone> tail_;
};

} // namespace

std::unique_ptr<Zone> zoneFromPosixRule(const std::string& text) {
    PosixDate start, end;
    bool hasDst = false;
    PosixParser parser(text);
    std::optional<YearRule> parsed = parser.rule(start, end, hasDst);
    if (!parsed) return nullptr;
    YearRule base = *parsed;
    if (hasDst && base.daylightBias > minutes{0}) {
        // "Negative summer time" (Ireland): the zone's summer offset is the one named standard. Seen
        // the Windows way round, the winter offset is standard and the clocks go forward in spring.
        base.bias += base.daylightBias;
        base.daylightBias = -base.daylightBias;
        std::swap(start, end);
    }
    return std::make_unique<RuleZone>([base, start, end, hasDst](int year) {
        YearRule r = base;
        if (hasDst && r.daylightBias != minutes{0}) {
            r.daylightStart = start.inYear(year);
            r.standardStart = end.inYear(year);
        }
        return r;
    });
}

std::unique_ptr<Zone> zoneFromTzif(const std::string& bytes) {
    Reader r(bytes, 0);
    std::optional<Header> h = header(r);
    if (!h) return nullptr;
    int width = 4;
    if (h->version >= '2') {
        // Version 2 and later repeat the data with 64-bit times, followed by the footer rule.
        if (!r.has(blockSize(*h, 4))) return nullptr;
        r.skip(blockSize(*h, 4));
        h = header(r);
        if (!h) return nullptr;
        width = 8;
    }
    if (!r.has(blockSize(*h, width))) return nullptr;

    std::vector<std::int64_t> times(h->time);
    std::vector<std::uint8_t> typeOf(h->time);
    for (auto& t : times)
        t = r.be(width);
    for (auto& t : typeOf) {
        t = r.byte();
        if (t >= h->type) return nullptr;
    }
    struct Type {
        std::int64_t utOffset;
        bool isDst;
    };
    std::vector<Type> types(h->type);
    for (auto& t : types) {
        t.utOffset = r.be(4);
        t.isDst = r.byte() != 0;
        r.byte(); // designation index
    }
    r.skip(h->chars + std::size_t{h->leap} * (width + 4) + h->isstd + h->isut);
    for (std::size_t k = 1; k < times.size(); ++k)
        if (times[k] <= times[k - 1]) return nullptr;

    std::unique_ptr<Zone> tail;
    if (width == 8) {
        // The footer: a rule between two line feeds, perhaps empty.
        if (!r.has(1) || bytes[r.at()] != '\n') return nullptr;
        const std::size_t from = r.at() + 1;
        const std::size_t nl = bytes.find('\n', from);
        if (nl == std::string::npos) return nullptr;
        if (nl > from) {
            tail = zoneFromPosixRule(bytes.substr(from, nl - from));
            if (!tail) return nullptr;
        }
    }

    // Periods: before the first change type 0, then one per change.
    const std::size_t n = times.size() + 1;
    std::vector<Type> period(n);
    period[0] = types[0];
    for (std::size_t k = 0; k < times.size(); ++k)
        period[k + 1] = types[typeOf[k]];

    // Split each period's offset into standard bias and summer shift: a summer period's standard is the
    // nearest standard period before it (or after it, if none). Where "summer" turns the clocks back
    // (Ireland's winter), the roles swap, as Windows sees that zone.
    std::vector<minutes> total(n), standard(n);
    std::vector<bool> found(n);
    std::optional<minutes> nearest;
    for (std::size_t k = 0; k < n; ++k) {
        total[k] = biasFromUtOffset(period[k].utOffset);
        if (!period[k].isDst) nearest = total[k];
        found[k] = nearest.has_value();
        standard[k] = nearest.value_or(total[k]);
    }
    nearest.reset();
    for (std::size_t k = n; k-- > 0;) {
        if (!period[k].isDst) nearest = total[k];
        if (!found[k]) standard[k] = nearest.value_or(total[k]);
    }
    for (std::size_t k = 0; k < n; ++k) {
        if (!period[k].isDst || total[k] <= standard[k]) continue;
        const minutes summer = standard[k];
        standard[k] = total[k];
        for (std::size_t j : {k - 1, k + 1})
            if (j < n && !period[j].isDst && total[j] == summer) standard[j] = total[k];
    }

    // The change into summer time takes effect a millisecond after its instant, as RuleZone has it.
    std::vector<SysTime> changes(times.size());
    std::vector<ZoneOffset> offsets(n);
    for (std::size_t k = 0; k < n; ++k)
        offsets[k] = {standard[k], total[k] - standard[k]};
    for (std::size_t k = 0; k < times.size(); ++k) {
        const bool intoSummer =
            offsets[k + 1].daylightShift != minutes{0} && offsets[k].daylightShift == minutes{0};
        changes[k] = fromUnixSeconds(times[k]) + Milliseconds{intoSummer ? 1 : 0};
    }
    return std::make_unique<TzifZone>(std::move(changes), std::move(offsets), std::move(tail));
}

} // namespace platform
