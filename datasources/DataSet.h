#pragma once
// A data set reads a command's result set, as the window's ADODataSet components do. Without an
// open result set every operation fails with "<name>: Recordset is not open"; so does attaching the
// closed result of a command without rows.
#include "datasources/ResultSet.h"

#include <cstdint>
#include <memory>
#include <string>

namespace datasources {

class DataSet {
  public:
    explicit DataSet(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    // Takes the result set and drops the one before; nullptr closes the data set. A closed result set
    // leaves the data set closed, and fails.
    void attach(std::unique_ptr<ResultSet> rows);
    void close() { rows_.reset(); }
    bool isOpen() const { return rows_ != nullptr; }

    bool atEnd() const { return open().atEnd(); }
    void moveFirst() { open().moveFirst(); }
    std::int64_t rowCount() const { return open().rowCount(); }
    Variant field(int index) { return open().field(index); }
    void moveNext() { open().moveNext(); }

  private:
    ResultSet& open() const {
        if (!rows_) notOpen();
        return *rows_;
    }
    [[noreturn]] void notOpen() const;

    std::string name_;
    std::unique_ptr<ResultSet> rows_;
};

} // namespace datasources
