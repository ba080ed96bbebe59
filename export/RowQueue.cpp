/*
 * Moves blocks between the reading thread and a writing thread that starts lazily. begin hands the
 * reader a free block, pass and drain queue it in full_, and writing takes blocks in order, calls
 * write_ outside the lock, then returns them to free_. Every list and flag sits under mutex_, and
 * outstanding_ counts blocks passed but not yet given back. The writer's first error stays in
 * error_ until the reader rethrows it.
 */
#include "export/RowQueue.h"

#include <algorithm>
#include <utility>

namespace exporting {

// The pool is rounded down to an even count of at least two, so half_ is at least 1: blocks 5
// gives half_ 2 and four blocks. A rowsPerBlock of 0 still gives one row, and every is at least 1
// ms.
RowQueue::RowQueue(WriteBlock write, std::size_t blocks, std::size_t rowsPerBlock,
                   std::chrono::milliseconds every)
    : write_(std::move(write)), every_(std::max(every, std::chrono::milliseconds{1})),
      half_(std::max<std::size_t>(blocks, 2) / 2) {
    for (std::size_t i = 0; i < half_ * 2; ++i) {
        pool_.push_back(std::make_unique<RowBlock>());
        pool_.back()->rows.resize(std::max<std::size_t>(rowsPerBlock, 1));
        free_.push_back(pool_.back().get());
    }
}

RowQueue::~RowQueue() {
    // After discard, full_ is empty and outstanding_ is zero, so the writer woken by ending_
    // returns at once and the join waits on nothing.
    discard();
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    toWriter_.notify_one();
    if (thread_.joinable()) thread_.join();
}

template <class Done>
void RowQueue::waitFor(std::unique_lock<std::mutex>& lock, const Done& done, const Meanwhile& meanwhile) {
    while (!done()) {
        // readerWaits_ lets the writer notify only when a reader actually waits.
        readerWaits_ = true;
        const bool now = toReader_.wait_for(lock, every_, done);
        readerWaits_ = false;
        if (now) return;
        if (meanwhile) {
            lock.unlock();
            meanwhile();
            lock.lock();
        }
    }
}

void RowQueue::wakeWriter(std::unique_lock<std::mutex>& lock) {
    // With 16 blocks half_ is 8, so the writer is woken only from the eighth full block on, unless
    // a flush, discard or end needs it sooner.
    const bool wake = writerWaits_ && (full_.size() >= half_ || flushing_ || discarding_ || ending_);
    lock.unlock();
    if (wake) toWriter_.notify_one();
}

void RowQueue::rethrow() const {
    std::exception_ptr error;
    {
        const std::lock_guard lock(mutex_);
        error = error_;
    }
    std::rethrow_exception(error);
}

void RowQueue::begin(EntrySink& sink, std::uint64_t row, const Meanwhile& meanwhile) {
    std::unique_lock lock(mutex_);
    // Once every block was full, the writer takes half of them before the reader goes on.
    if (free_.empty())
        waitFor(
            lock, [this] { return free_.size() >= half_ || error_; }, meanwhile);
    // A stored error stops the reader before it fills another block, even when a free one was at
    // hand.
    if (error_) {
        lock.unlock();
        rethrow();
    }
    filling_ = free_.back();
    free_.pop_back();
    filling_->sink = &sink;
    filling_->firstRow = row;
    filling_->count = 0;
    filling_->others.clear();
}

void RowQueue::pass() {
    std::unique_lock lock(mutex_);
    full_.push_back(std::exchange(filling_, nullptr));
    ++outstanding_;
    // The thread starts with the first block handed over, here or in drain.
    if (!thread_.joinable()) thread_ = std::thread([this] { writing(); });
    wakeWriter(lock);
}

void RowQueue::writing() {
    std::unique_lock lock(mutex_);
    for (;;) {
        writerWaits_ = true;
        toWriter_.wait(lock, [this] {
            return full_.size() >= half_ || ((flushing_ || discarding_ || ending_) && !full_.empty()) ||
                   (ending_ && full_.empty());
        });
        writerWaits_ = false;
        // Every other condition needs a non-empty full_, so an empty one can only mean the end.
        if (full_.empty()) return; // ending
        while (!full_.empty()) {
            RowBlock* const block = full_.front();
            full_.pop_front();
            // After an error or during a discard, blocks are still freed but not written, so
            // outstanding_ still falls to zero and the waiting reader wakes.
            if (!error_ && !discarding_) {
                lock.unlock();
                std::exception_ptr error;
                try {
                    write_(*block);
                } catch (...) {
                    error = std::current_exception();
                }
                lock.lock();
                if (error) {
                    error_ = error;
                    failed_.store(true, std::memory_order_relaxed);
                }
            }
            free_.push_back(block);
            --outstanding_;
            // Wakes the reader for what it may wait on: half the blocks free (begin), none
            // outstanding (drain, discard), or an error.
            if (readerWaits_ && (free_.size() >= half_ || outstanding_ == 0 || error_))
                toReader_.notify_one();
        }
    }
}

void RowQueue::drain(const Meanwhile& meanwhile) {
    std::unique_lock lock(mutex_);
    // A partly filled block goes to the writer as it is, and an empty one goes straight back to
    // free_.
    if (filling_ && filling_->count > 0) {
        full_.push_back(std::exchange(filling_, nullptr));
        ++outstanding_;
        if (!thread_.joinable()) thread_ = std::thread([this] { writing(); });
    } else if (filling_) {
        free_.push_back(std::exchange(filling_, nullptr));
    }
    // flushing_ makes the writer take blocks even when fewer than half_ are full.
    flushing_ = true;
    if (writerWaits_ && !full_.empty()) toWriter_.notify_one();
    try {
        waitFor(
            lock, [this] { return outstanding_ == 0; }, meanwhile);
    } catch (...) {
        flushing_ = false;
        throw;
    }
    flushing_ = false;
    if (error_) {
        lock.unlock();
        rethrow();
    }
}

void RowQueue::discard() noexcept {
    std::unique_lock lock(mutex_);
    if (filling_) free_.push_back(std::exchange(filling_, nullptr));
    // The blocks that wait go back at once; the writer finishes the one it has.
    while (!full_.empty()) {
        free_.push_back(full_.front());
        full_.pop_front();
        --outstanding_;
    }
    // The writer now drops unwritten any block it still finds, and the reader waits, without
    // meanwhile, only for the block being written.
    discarding_ = true;
    readerWaits_ = true;
    toReader_.wait(lock, [this] { return outstanding_ == 0; });
    readerWaits_ = false;
    discarding_ = false;
}

} // namespace exporting
