/*
 * Holds the platform-independent half of the file layer: the texts and operation names that
 * FileError::describe joins into one message, and the move and destruction rules of OutFile,
 * InFile and FileLock. Their opening, I/O and closing live in the per-platform files. Each handle
 * type moves by taking the other's handle and leaving kNone behind, so only one object closes a
 * given handle.
 */
#include "platform/File.h"

#include "platform/SysError.h"

#include <utility>

namespace platform {

std::string fileErrorText(unsigned long code) {
    switch (code) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case 101:
        return "Disk full";
    case 106:
        return "Invalid numeric input";
    default:
        return "I/O error " + std::to_string(code);
    }
}

// Unnamed falls through to "use", giving "Cannot use <path>: ...".
const char* operationName(FileOperation operation) {
    switch (operation) {
    case FileOperation::Create:
        return "create";
    case FileOperation::Open:
        return "open";
    case FileOperation::Read:
        return "read";
    case FileOperation::Write:
        return "write";
    case FileOperation::Flush:
        return "flush";
    case FileOperation::Close:
        return "close";
    case FileOperation::Rename:
        return "rename";
    case FileOperation::Remove:
        return "remove";
    case FileOperation::Lock:
        return "lock";
    case FileOperation::Check:
        return "replace";
    case FileOperation::Unnamed:
        break;
    }
    return "use";
}

// FileError(5, "out.txt", FileOperation::Check) gives "Cannot replace out.txt: File access
// denied." followed by the system's text for code 5, when systemErrorText returns any.
std::string FileError::describe() const {
    std::string text =
        "Cannot " + std::string(operationName(operation_)) + " " + path_ + ": " + fileErrorText(code_) + ".";
    if (const std::string system = systemErrorText(code_); !system.empty()) text += " " + system;
    return text;
}

OutFile::OutFile(OutFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)), path_(std::move(other.path_)) {}

OutFile& OutFile::operator=(OutFile&& other) noexcept {
    if (this != &other) {
        // The file this object held is closed first so its handle is not lost. A failing close is
        // swallowed, because a noexcept move cannot throw.
        if (isOpen()) {
            try {
                close();
            } catch (const FileError&) {
            }
        }
        handle_ = std::exchange(other.handle_, kNone);
        path_ = std::move(other.path_);
    }
    return *this;
}

OutFile::~OutFile() {
    // Errors of this close are dropped; only an explicit close() before destruction reports them.
    if (isOpen()) {
        try {
            close();
        } catch (const FileError&) {
        }
    }
}

InFile::InFile(InFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)), path_(std::move(other.path_)) {}

InFile& InFile::operator=(InFile&& other) noexcept {
    if (this != &other) {
        // InFile::close is noexcept and does nothing when no handle is held, so no check is needed
        // here.
        close();
        handle_ = std::exchange(other.handle_, kNone);
        path_ = std::move(other.path_);
    }
    return *this;
}

InFile::~InFile() {
    close();
}

FileLock::~FileLock() {
    release();
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // release does nothing without a handle, so a held lock is let go before the other's
        // handle is taken.
        release();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

} // namespace platform
