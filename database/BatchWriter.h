#pragma once
// A piece's batches run on a thread of their own while the caller reads and formats the next rows: a
// bounded queue between the two, so that memory stays flat and the station and the database work at
// the same time. The caller touches the connection only while the writer is idle (after drain()).
#include "database/Dialect.h"
#include "database/Odbc.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace database {

class BatchWriter {
  public:
    // depth: statements that may wait in the queue.
    explicit BatchWriter(Connection& connection, std::size_t depth = 3);
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // Queues a batch, waiting while the queue is full. Throws the error of one that ran before.
    void send(Batch batch);
    // Waits until every queued statement has run, and throws the first error among them.
    void drain();
    // Waits until the writer is idle, dropping what is queued and any error: before a rollback.
    void discard();

  private:
    void loop();

    Connection& connection_;
    std::size_t depth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch> queue_;
    bool running_ = false; // a statement is being executed
    bool stopping_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

} // namespace database
