#include "platform/File.h"

#include "platform/CodePage.h"
#include "platform/Faults.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// errno to the Windows code that the same cause gives there.
unsigned long windowsCode(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return 3;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return 5;
    case EMFILE:
    case ENFILE:
        return 4;
    case ENOSPC:
    case EDQUOT:
        return 112;
    case ETXTBSY:
        return 32;
    default:
        return static_cast<unsigned long>(error);
    }
}

} // namespace

OutFile OutFile::create(const std::string& path) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileCreate, code)) throw FileError(code, path);
    const int fd = ::open(nativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw FileError(windowsCode(errno), path);
    return OutFile(fd, path);
}

void OutFile::write(const char* data, std::size_t size) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileWrite, code)) throw FileError(code, path_);
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(handle_), data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw FileError(windowsCode(errno), path_);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void OutFile::close() {
    if (!isOpen()) return;
    const int fd = static_cast<int>(std::exchange(handle_, kNone));
    unsigned long code = 0;
    const bool injected = faults::shouldFail(faults::Point::FileClose, code);
    if (::close(fd) != 0 && !injected) throw FileError(windowsCode(errno), path_);
    if (injected) throw FileError(code, path_);
}

InFile InFile::open(const std::string& path) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileOpen, code)) throw FileError(code, path);
    const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileError(errno == ENOENT ? 2 : windowsCode(errno), path);
    return InFile(fd, path);
}

std::size_t InFile::read(char* data, std::size_t size) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileRead, code)) throw FileError(code, path_);
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), data, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw FileError(windowsCode(errno), path_);
    }
}

void InFile::close() noexcept {
    if (handle_ != kNone) ::close(static_cast<int>(std::exchange(handle_, kNone)));
}

bool removeFile(const std::string& path) {
    return ::unlink(nativePath(path).c_str()) == 0;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return ::stat(nativePath(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace platform
