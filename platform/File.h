#pragma once
// Export files: created (or emptied) for writing so that other programs may read them but not write
// them. Every failure is a FileError with the Windows error code of the cause.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The text of a file error code: 2 "File not found", 3 "Invalid filename", 4 "Too many open files",
// 5 "File access denied", 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric input",
// any other "I/O error <code>".
std::string fileErrorText(unsigned long code);

// What was being done with a file when it failed.
enum class FileOperation { Unnamed, Create, Open, Read, Write, Flush, Close, Rename, Remove, Lock, Check };

// The operation as an error names it: "create", "open", ... ("check" names a look at a file that is to
// be replaced, "replace").
const char* operationName(FileOperation operation);

class FileError : public std::runtime_error {
  public:
    // what() is the code's text alone, as the window shows it before the run names the file.
    FileError(unsigned long code, std::string path, FileOperation operation = FileOperation::Unnamed)
        : std::runtime_error(fileErrorText(code)), code_(code), path_(std::move(path)),
          operation_(operation) {}
    unsigned long code() const { return code_; }
    const std::string& path() const { return path_; }
    FileOperation operation() const { return operation_; }
    // The whole of it: the operation, the file, the code's text and the system's, e.g.
    // "Cannot lock D:\Data\TarvelloExport.lock: File access denied. Access is denied."
    std::string describe() const;
    // The same error with describe() as its what(), for where no caller names the file.
    FileError named() const { return FileError(*this, describe()); }

  private:
    FileError(const FileError& e, const std::string& text)
        : std::runtime_error(text), code_(e.code_), path_(e.path_), operation_(e.operation_) {}
    unsigned long code_;
    std::string path_;
    FileOperation operation_;
};

class OutFile {
  public:
    OutFile() = default;
    // Creates or empties the file at an ANSI path.
    static OutFile create(const std::string& path);
    // Opens the file at an ANSI path to write at its end, creating it when missing.
    static OutFile append(const std::string& path);
    ~OutFile(); // closes without reporting; call close() to learn of errors
    OutFile(OutFile&& other) noexcept;
    OutFile& operator=(OutFile&& other) noexcept;
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    void write(const char* data, std::size_t size);
    void write(std::string_view text) { write(text.data(), text.size()); }
    // Waits until what was written is on the disk, not only in the system's cache.
    void flushToDisk();
    void close(); // nothing happens when no file is open
    bool isOpen() const { return handle_ != kNone; }
    const std::string& path() const { return path_; }

  private:
    static constexpr std::intptr_t kNone = -1;
    OutFile(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    std::intptr_t handle_ = kNone;
    std::string path_;
};

// A file read from start to end, for the export's own temporary files.
class InFile {
  public:
    InFile() = default;
    // Opens the file at an ANSI path for reading.
    static InFile open(const std::string& path);
    ~InFile();
    InFile(InFile&& other) noexcept;
    InFile& operator=(InFile&& other) noexcept;
    InFile(const InFile&) = delete;
    InFile& operator=(const InFile&) = delete;

    // Reads up to size bytes; 0 at the end of the file.
    std::size_t read(char* data, std::size_t size);
    const std::string& path() const { return path_; }

  private:
    static constexpr std::intptr_t kNone = -1;
    InFile(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void close() noexcept;
    std::intptr_t handle_ = kNone;
    std::string path_;
};

// Deletes a file; false when it could not be deleted.
bool removeFile(const std::string& path);

// Whether an ANSI path names an existing folder.
bool isFolder(const std::string& path);

// Whether a file or folder of that name exists; false as well when the system cannot tell.
bool exists(const std::string& path);

// Whether a file or folder of that name exists: false when none does (its folder missing included), a
// FileError (check) when the system cannot tell, as for a folder that may not be read.
bool isThere(const std::string& path);

// Gives the file `from` the name `to`, replacing a file of that name in one step, and returns once the
// change is on the disk. Both lie in one folder. A failure is a FileError (rename) naming `to`.
void replaceFile(const std::string& from, const std::string& to);

// Throws the FileError (check) that replacing an existing file would meet now: held open by a program
// that does not share deleting it, read-only, a folder. Nothing when the file is missing or may be
// replaced. The file stays as it is.
void checkReplaceable(const std::string& path);

// The names of the files in a folder that begin with prefix. folder is a path prefix as the export
// path makes it: "" for the current folder, "C:" for that drive's, else ending in a separator.
std::vector<std::string> filesIn(const std::string& folder, std::string_view prefix);

// Appends text to a file, creating it when missing, in one write: lines that several processes
// append do not mix.
void appendToFile(const std::string& path, std::string_view text);

// A file that one process at a time holds. The system lets it go when the process ends, however it
// ends, so a process that dies holding it blocks nobody.
class FileLock {
  public:
    FileLock() = default;
    // Takes the file at path, creating it when missing; nothing when another process holds it. A file
    // that cannot be taken otherwise (a folder of its name, a missing folder) is a FileError (lock)
    // whose what() names the file and the operation.
    static std::optional<FileLock> tryTake(const std::string& path);
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    // Lets the file go.
    void release() noexcept;

  private:
    static constexpr std::intptr_t kNone = -1;
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = kNone;
};

// This process's id, as the system numbers processes.
unsigned long processId();

} // namespace platform
