// What the product pays for each period of an aggregated export, from the provider's row to the file:
// 1 million periods of one second, averaged, delivered by an archive that costs nothing (rows made in
// memory, as forward-only as the provider's), written as text files and as CSV files. The stand-in's
// own speed is not measured. Prints nanoseconds a period, the best of three runs of each.
#include "bench/BenchStation.h"
#include "bench/HeadlessView.h"
#include "datasources/Backend.h"
#include "datasources/Connection.h"
#include "export/ExportRun.h"
#include "platform/TimeZone.h"

#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kPeriods = 1'000'000;
const platform::SysTime kStart = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};

// One row a second from kStart, as the provider gives each period: its number, its start, the average.
class Periods : public datasources::ResultSet {
  public:
    bool atEnd() const override { return row_ >= kPeriods; }
    void moveFirst() override { row_ = 0; }
    std::int64_t rowCount() const override { return -1; }
    datasources::Variant field(int index) override {
        switch (index) {
        case 0:
            return datasources::Variant::int32(static_cast<std::int32_t>(row_ + 1));
        case 1:
            return datasources::Variant::date(platform::dayCount(kStart + std::chrono::seconds{row_}));
        case 2:
            return datasources::Variant::real(50.0 + static_cast<double>(row_ % 1000) / 8.0);
        default:
            return datasources::Variant::int32(128);
        }
    }
    void moveNext() override { ++row_; }

  private:
    std::int64_t row_ = 0;
};

struct Archive : datasources::Backend, datasources::Session {
    std::unique_ptr<datasources::Session> open(const std::wstring&, datasources::CursorLocation) override {
        return std::make_unique<Archive>();
    }
    std::unique_ptr<datasources::ResultSet> execute(const std::wstring&, datasources::CommandType) override {
        return std::make_unique<Periods>();
    }
};

double nanosecondsAPeriod(exporting::FileFormat format, const fs::path& folder) {
    Archive archive;
    const auto zone = platform::zoneFromPosixRule("CET-1CEST,M3.5.0,M10.5.0/3");
    exporting::ZoneClock clock(*zone);
    const exporting::TimeWindow window(clock.toLocal(kStart),
                                       clock.toLocal(kStart + std::chrono::seconds{kPeriods}), *zone);
    exporting::ExportRequest request =
        bench::headlessRequest("CC_P_R", {"A\\T - c"}, folder.string(), window);
    request.format = format;
    request.aggregation = exporting::Aggregation{1, exporting::Aggregation::Avg};
    double best = 1e9;
    for (int turn = 0; turn < 3; ++turn) {
        datasources::Connection connection("ADOConnection_ArchiveData", &archive,
                                           datasources::CursorLocation::Server);
        bench::HeadlessView view;
        const auto begin = std::chrono::steady_clock::now();
        exporting::runExport(request, connection, view);
        best = std::min(best, bench::seconds(std::chrono::steady_clock::now() - begin));
        if (view.rows != kPeriods)
            throw std::runtime_error("wrote " + std::to_string(view.rows) + " periods");
    }
    return best * 1e9 / kPeriods;
}

} // namespace

int main() {
    try {
        const bench::AdoThread com;
        const fs::path folder = "build/bench-periods";
        fs::create_directories(folder);
        const double text = nanosecondsAPeriod(exporting::FileFormat::Text, folder);
        const double csv = nanosecondsAPeriod(exporting::FileFormat::Csv, folder);
        fs::remove_all(folder);
        std::printf(
            "periods_bench: %lld periods, from the provider's row to the file: text %.0f ns, CSV %.0f ns "
            "a period\n",
            static_cast<long long>(kPeriods), text, csv);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "periods_bench: %s\n", e.what());
        return 1;
    }
}
