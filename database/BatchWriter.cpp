/*
 * Runs insert batches on a worker thread fed through a bounded deque, with one mutex and one
 * condition variable that every change of state notifies. The worker takes the front batch, sets
 * running_, executes it without the lock, and keeps the first exception in error_. While error_ is
 * set it takes no more batches, until send(), drain() or discard() clears it. The destructor sets
 * stopping_ and joins the thread.
 */
#include "database/BatchWriter.h"

#include "database/Database.h"

#include <memory>

namespace database {

// thread_ is declared last, so every other member is initialized before loop() starts.
BatchWriter::BatchWriter(Connection& connection, std::size_t depth)
    : connection_(connection), depth_(depth), thread_([this] { loop(); }) {}

BatchWriter::~BatchWriter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        // Queued batches are dropped unrun; join waits only for a batch already executing.
        queue_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void BatchWriter::send(Batch batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < depth_ || error_; });
    if (error_) {
        const std::exception_ptr error = error_;
        error_ = nullptr;
        queue_.clear();
        std::rethrow_exception(error);
    }
    queue_.push_back(std::move(batch));
    changed_.notify_all();
}

void BatchWriter::drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return (queue_.empty() && !running_) || error_; });
    if (error_) {
        const std::exception_ptr error = error_;
        error_ = nullptr;
        queue_.clear();
        // Waits for the running batch to end, so the caller's rollback never meets the worker on
        // the connection.
        changed_.wait(lock, [&] { return !running_; });
        std::rethrow_exception(error);
    }
}

void BatchWriter::discard() {
    std::unique_lock lock(mutex_);
    queue_.clear();
    changed_.wait(lock, [&] { return !running_; });
    error_ = nullptr;
}

void BatchWriter::loop() {
    std::unique_ptr<Statement> statement;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || (!queue_.empty() && !error_); });
        if (stopping_) return;
        Batch batch = std::move(queue_.front());
        queue_.pop_front();
        running_ = true;
        lock.unlock();
        changed_.notify_all(); // room in the queue
        std::exception_ptr error;
        try {
            if (!statement) statement = std::make_unique<Statement>(connection_);
            execute(*statement, batch);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        running_ = false;
        if (error && !error_) error_ = error;
        changed_.notify_all();
    }
}

} // namespace database
