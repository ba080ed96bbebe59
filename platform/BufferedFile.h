#pragma once
// An output file with a buffer in front of it: what is written gathers in memory and goes to the file
// when the buffer fills, on flush() and on close(). A formatter may write straight into the buffer
// through room() and commit().
#include "platform/File.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class BufferedFile {
  public:
    static constexpr std::size_t kDefaultCapacity = 256 * 1024;

    explicit BufferedFile(std::size_t capacity = kDefaultCapacity);
    // Writes what is buffered and closes the file, ignoring errors: what was written before an error
    // stays. Call close() to learn of errors.
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Closes the open file, if any, then creates (or empties) the file at an ANSI path.
    void create(const std::string& path);
    // For files that closeToDisk() will end: what was written goes to the disk on the way, each time
    // `bytes` more were written (0: only at the end). The system otherwise keeps all of a large file in
    // its cache until the close, whose wait then grows with the file (a fifth of a second for 600 MB).
    void toDiskEvery(std::size_t bytes) { toDiskEvery_ = bytes; }

    // At least `size` bytes (at most the capacity) at the end of what is buffered, to be written into
    // and then taken by commit(); the buffer goes to the file first when they do not fit.
    char* room(std::size_t size) {
        if (capacity_ - used_ < size) flush();
        return buffer_.get() + used_;
    }
    // Takes the bytes written into room() up to end.
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    void write(std::string_view text);
    // Writes what is buffered to the file, and to the disk once toDiskEvery bytes more were written.
    // The buffer is given up before the write, so that after a failed write nothing is written twice.
    void flush();
    // Writes what is buffered and closes the file; nothing happens when none is open.
    void close();
    // As close(), and returns only once the file's bytes are on the disk. While the system writes out a
    // large file, which can take seconds, meanwhile runs every few milliseconds on this thread, so that
    // a window goes on taking its messages.
    void closeToDisk(const std::function<void()>& meanwhile = {});
    // Gives up a file that close() has not completed: closes it without writing what is buffered,
    // ignoring errors, and deletes it, so that no partial file stays. After a completed close(), or
    // before any create(), nothing happens.
    void abandon();

    bool isOpen() const { return file_.isOpen(); }
    // The file open, or the last one created.
    const std::string& path() const { return path_; }

  private:
    std::size_t capacity_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::size_t toDiskEvery_ = 0;
    std::size_t notOnDisk_ = 0; // bytes written since the file last went to the disk
    OutFile file_;
    std::string path_;
    bool closed_ = true; // no file, or the last one closed without error
};

} // namespace platform
