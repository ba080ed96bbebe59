#pragma once
// Rows on their way from the thread that reads them to a thread that writes them. The reading thread
// owns the archive connection (its objects live in that thread's apartment, and in the window it also
// pumps the messages): it only moves each row into a block, and passes full blocks on. The writing
// thread formats and writes them, in order. The blocks are a fixed few, reused: memory stays the same
// whatever the number of rows. Each side wakes the other only once half the blocks are its to take:
// under Wine a wake-up is a round trip through the wineserver, which a busy machine makes slow.
#include "datasources/Variant.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace exporting {

class EntrySink;

// A row's value as a block carries it: its type and 8 bytes, or, for text and decimal values, its
// place among the block's others. A row takes 40 bytes instead of the 136 of a time and two variants,
// so that the blocks stay in the processors' caches beside the archive provider's own data.
class QueuedValue {
  public:
    bool isInPlace() const { return other_ == kInPlace; }

  private:
    friend struct RowBlock;
    static constexpr std::uint32_t kInPlace = 0xFFFFFFFF;
    datasources::VarType type_ = datasources::VarType::Empty;
    std::uint32_t other_ = kInPlace;
    std::uint64_t bits_ = 0;
};

struct QueuedRow {
    double dayCount = 0; // the time stamp as the provider gives it, checked: the writer makes it a time
    QueuedValue value;
    QueuedValue quality; // Empty unless the run writes qualities
};

// Consecutive rows of one entry.
struct RowBlock {
    EntrySink* sink = nullptr;
    std::uint64_t firstRow = 0; // the number of rows[0]
    std::size_t count = 0;      // rows filled
    std::vector<QueuedRow> rows;
    std::vector<datasources::Variant> others; // the values not in place, in the order kept

    void keep(QueuedValue& at, datasources::Variant&& value) {
        if (value.isInPlace()) {
            at.type_ = value.type();
            at.other_ = QueuedValue::kInPlace;
            at.bits_ = value.bits();
        } else {
            at.other_ = static_cast<std::uint32_t>(others.size());
            others.push_back(std::move(value));
        }
    }
    // The value kept at v; one in place is made in scratch, a variant that only this ever sets.
    const datasources::Variant& valueOf(const QueuedValue& v, datasources::Variant& scratch) const {
        if (!v.isInPlace()) return others[v.other_];
        scratch.setBits(v.type_, v.bits_);
        return scratch;
    }
};

class RowQueue {
  public:
    // Writes a block's rows on the writing thread; what it throws ends the writing until the reader
    // has taken the error (drain) or thrown the rest away (discard).
    using WriteBlock = std::function<void(const RowBlock&)>;
    // Runs on the reading thread while it waits for the writer, every `every`; may throw to end the wait.
    using Meanwhile = std::function<void()>;

    explicit RowQueue(WriteBlock write, std::size_t blocks = 16, std::size_t rowsPerBlock = 2048,
                      std::chrono::milliseconds every = std::chrono::milliseconds{25});
    // Throws away what is not written and ends the writing thread.
    ~RowQueue();
    RowQueue(const RowQueue&) = delete;
    RowQueue& operator=(const RowQueue&) = delete;

    // The slot for the next row, number `row` of sink; commit() once it is filled. Waits for a free block
    // when every block is full, running meanwhile. Throws the writer's error, if it had one.
    QueuedRow& slot(EntrySink& sink, std::uint64_t row, const Meanwhile& meanwhile) {
        if (!filling_) begin(sink, row, meanwhile);
        return filling_->rows[filling_->count];
    }
    // Puts a value into the slot's row.
    void keep(QueuedValue& at, datasources::Variant&& value) { filling_->keep(at, std::move(value)); }
    void commit() {
        if (++filling_->count == filling_->rows.size()) pass();
    }

    // Returns once every committed row is written, running meanwhile while it waits. Throws the
    // writer's error, if it had one. The sinks are then the reading thread's again.
    void drain(const Meanwhile& meanwhile);
    // Throws away the rows not yet written and returns once the writer has let go of its block.
    void discard() noexcept;
    // Throws the writer's error, if it had one by now.
    void check() const {
        if (failed_.load(std::memory_order_relaxed)) rethrow();
    }

  private:
    void begin(EntrySink& sink, std::uint64_t row, const Meanwhile& meanwhile);
    void pass();
    // Unlocks; wakes the writer when it has something to do.
    void wakeWriter(std::unique_lock<std::mutex>& lock);
    void writing();
    // Waits under lock until done(), running meanwhile unlocked every every_.
    template <class Done>
    void waitFor(std::unique_lock<std::mutex>& lock, const Done& done, const Meanwhile& meanwhile);
    [[noreturn]] void rethrow() const;

    WriteBlock write_;
    std::chrono::milliseconds every_;
    std::vector<std::unique_ptr<RowBlock>> pool_;
    RowBlock* filling_ = nullptr; // the reader's

    mutable std::mutex mutex_;
    std::condition_variable toWriter_, toReader_;
    std::deque<RowBlock*> full_; // in order
    std::vector<RowBlock*> free_;
    std::size_t outstanding_ = 0; // blocks passed and not yet written
    std::size_t half_;            // blocks that wake the other side
    bool writerWaits_ = false, readerWaits_ = false;
    bool flushing_ = false; // the reader waits for every block to be written
    bool discarding_ = false;
    bool ending_ = false;
    std::exception_ptr error_;
    std::atomic<bool> failed_{false};
    std::thread thread_; // started with the first block
};

} // namespace exporting
