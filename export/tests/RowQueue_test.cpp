#include "export/RowQueue.h"

#include "datasources/VariantText.h"
#include "export/Output.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using exporting::QueuedRow;
using exporting::RowBlock;
using exporting::RowQueue;
using namespace std::chrono_literals;

// A value and its type as text, to compare what went in with what came out.
using Seen = std::pair<datasources::VarType, std::string>;
Seen seen(const datasources::Variant& v) {
    return {v.type(), datasources::toTextLenient(v)};
}

// Row n's value of an entry: reals, integers, text and decimals in turn, so that a block carries values
// in place and others mixed; the quality: a Boolean or Null.
datasources::Variant valueOf(int entry, std::uint64_t row) {
    const double real = static_cast<double>(row) + entry * 0.5;
    switch (row % 4) {
    case 0:
        return datasources::Variant::real(real);
    case 1:
        return datasources::Variant::int64(-static_cast<std::int64_t>(row) * 10 - entry);
    case 2:
        return datasources::Variant::text(L"row " + std::to_wstring(row) + L" \u044f");
    default:
        return datasources::Variant::decimal({2, entry % 2 == 1, 0, row * 100 + 7});
    }
}
datasources::Variant qualityOf(std::uint64_t row) {
    return row % 5 == 0 ? datasources::Variant::null() : datasources::Variant::boolean(row % 2 == 0);
}

// What a queue's writer saw: each row's number, value and quality, in the order written.
struct Written {
    struct Row {
        std::uint64_t number;
        Seen value, quality;
    };
    std::vector<Row> rows;
    void add(const RowBlock& block) {
        datasources::Variant scratch;
        for (std::size_t i = 0; i < block.count; ++i)
            rows.push_back({block.firstRow + i, seen(block.valueOf(block.rows[i].value, scratch)),
                            seen(block.valueOf(block.rows[i].quality, scratch))});
    }
};

// Sinks that only tell the entries apart: the queue's writer here writes nothing through them.
struct Entry final : exporting::EntrySink {
    std::string none;
    void write(std::uint64_t, platform::SysTime, platform::LocalTime, const datasources::Variant&,
               const datasources::Variant&) override {}
    exporting::EntryFinish finish(const std::function<void()>&) override { return {}; }
    const std::string& path() const override { return none; }
};
Entry entries[5];
exporting::EntrySink* sinkOf(int n) {
    return &entries[n];
}

void put(RowQueue& queue, int sink, std::uint64_t row, const RowQueue::Meanwhile& meanwhile = {}) {
    QueuedRow& slot = queue.slot(*sinkOf(sink), row, meanwhile);
    queue.keep(slot.value, valueOf(sink, row));
    queue.keep(slot.quality, qualityOf(row));
    queue.commit();
}

// Runs f on a thread of its own and says whether it ended within the time: a hang fails the test
// instead of holding it up.
template <class F> bool endsWithin(std::chrono::seconds limit, F f) {
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(f));
    std::future<void> done = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (done.wait_for(limit) != std::future_status::ready) return false;
    done.get();
    return true;
}

// Rows of several entries, in blocks whose size no entry's rows divide: each entry's rows arrive
// once, in order, numbered on, with their values and qualities whatever their type, none of another
// entry's among them, and the drain returns only once they are all written.
TEST(RowQueue, WritesEveryRowOnceInOrderAndDrainsEachEntry) {
    Written written;
    std::vector<const exporting::EntrySink*> sinks;
    RowQueue queue(
        [&](const RowBlock& block) {
            std::this_thread::sleep_for(100us); // slower than the reader: the queue fills
            sinks.push_back(block.sink);
            written.add(block);
        },
        3, 7);
    const int counts[] = {1, 7, 100, 0, 1000};
    for (int entry = 0; entry < 5; ++entry) {
        written.rows.clear();
        sinks.clear();
        for (int row = 1; row <= counts[entry]; ++row)
            put(queue, entry, static_cast<std::uint64_t>(row));
        queue.drain({});
        ASSERT_EQ(written.rows.size(), static_cast<std::size_t>(counts[entry])) << "entry " << entry;
        for (std::uint64_t row = 1; row <= static_cast<std::uint64_t>(counts[entry]); ++row) {
            const Written::Row& out = written.rows[row - 1];
            EXPECT_EQ(out.number, row);
            EXPECT_EQ(out.value, seen(valueOf(entry, row))) << "entry " << entry << ", row " << row;
            EXPECT_EQ(out.quality, seen(qualityOf(row))) << "entry " << entry << ", row " << row;
        }
        for (const exporting::EntrySink* s : sinks)
            EXPECT_EQ(s, sinkOf(entry));
    }
}

// The writer fails at its third block while the reader goes on: the reader gets the writer's own
// error at its next wait or drain, and no row after the failing block is written.
TEST(RowQueue, AWritersErrorReachesTheReaderAndEndsTheWriting) {
    Written written;
    int blocks = 0;
    RowQueue queue(
        [&](const RowBlock& block) {
            if (++blocks == 3) throw std::runtime_error("I/O error 112");
            written.add(block);
        },
        2, 10);
    std::string error;
    std::uint64_t row = 1;
    try {
        for (; row <= 10000; ++row)
            put(queue, 1, row);
        queue.drain({});
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "I/O error 112");
    EXPECT_LT(row, 10000u) << "the reader went on to the end";
    EXPECT_EQ(written.rows.size(), 20u);
    // The error stays the answer; draining it again hangs nothing.
    EXPECT_THROW(queue.drain({}), std::runtime_error);
    EXPECT_THROW(queue.check(), std::runtime_error);
}

// The writer is slow and the queue full: the reader's wait runs its meanwhile (the window's message
// loop) every few milliseconds, a stop asked there ends the wait, and discarding then ends the writing
// at the block in hand: both threads end, the rows after it unwritten.
TEST(RowQueue, AStopWhileTheQueueIsFullEndsBothThreads) {
    struct Stop {};
    std::atomic<int> blocksWritten{0};
    int passes = 0;
    bool stopped = false;
    const bool ended = endsWithin(20s, [&] {
        RowQueue queue(
            [&](const RowBlock&) {
                std::this_thread::sleep_for(50ms);
                ++blocksWritten;
            },
            4, 100, 5ms);
        try {
            for (std::uint64_t row = 1; row <= 1000000; ++row)
                put(queue, 1, row, [&] {
                    if (++passes == 3) throw Stop{};
                });
        } catch (const Stop&) {
            stopped = true;
        }
        queue.discard();
        const int atDiscard = blocksWritten.load();
        std::this_thread::sleep_for(120ms);
        EXPECT_EQ(blocksWritten.load(), atDiscard) << "the writer went on after the discard";
    });
    ASSERT_TRUE(ended) << "the reader or the writer hung";
    EXPECT_TRUE(stopped);
    EXPECT_EQ(passes, 3);
    EXPECT_LT(blocksWritten.load(), 4) << "the rows in the queue were written, not thrown away";
}

} // namespace
