/*
 * Implements the file layer over POSIX calls and reports each failure as a FileError whose code
 * windowsCode translates, so callers see the codes the Windows side gives. Each operation with a
 * fault point asks faults::shouldFail before touching the system. An injected code is thrown with
 * the same operation and path a real failure would carry. Paths pass through nativePath on the way
 * to the system, while errors keep the caller's path. Locks use flock, which the system drops when
 * the descriptor closes or the process ends.
 */
#include "platform/File.h"

#include "platform/CodePage.h"
#include "platform/Faults.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// errno to the Windows code that the same cause gives there.
unsigned long windowsCode(int error) {
    // Unlisted errno values pass through unchanged, so such a code is an errno number, not a
    // Windows one.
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
    if (faults::shouldFail(faults::Point::FileCreate, code))
        throw FileError(code, path, FileOperation::Create);
    // O_TRUNC empties an existing file. For a new file, 0644 is further masked by the process
    // umask.
    const int fd = ::open(nativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw FileError(windowsCode(errno), path, FileOperation::Create);
    return OutFile(fd, path);
}

OutFile OutFile::append(const std::string& path) {
    unsigned long code = 0;
    // Shares the create fault point, but both an injected and a real failure are reported as an
    // open.
    if (faults::shouldFail(faults::Point::FileCreate, code)) throw FileError(code, path, FileOperation::Open);
    const int fd = ::open(nativePath(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) throw FileError(windowsCode(errno), path, FileOperation::Open);
    return OutFile(fd, path);
}

void OutFile::write(const char* data, std::size_t size) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileWrite, code))
        throw FileError(code, path_, FileOperation::Write);
    // write may take fewer bytes than asked, so the loop advances by what was written. EINTR
    // retries the same remainder.
    while (size > 0) {
        const ssize_t written = ::write(static_cast<int>(handle_), data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw FileError(windowsCode(errno), path_, FileOperation::Write);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void OutFile::flushToDisk() {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileFlush, code))
        throw FileError(code, path_, FileOperation::Flush);
    if (::fsync(static_cast<int>(handle_)) != 0)
        throw FileError(windowsCode(errno), path_, FileOperation::Flush);
}

void OutFile::close() {
    if (!isOpen()) return;
    // The handle is cleared before closing, so after any throw the object counts as closed and the
    // destructor does not close the descriptor again. An injected fault still closes the real
    // descriptor, then throws the injected code in place of any real one.
    const int fd = static_cast<int>(std::exchange(handle_, kNone));
    unsigned long code = 0;
    const bool injected = faults::shouldFail(faults::Point::FileClose, code);
    if (::close(fd) != 0 && !injected) throw FileError(windowsCode(errno), path_, FileOperation::Close);
    if (injected) throw FileError(code, path_, FileOperation::Close);
}

InFile InFile::open(const std::string& path) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileOpen, code)) throw FileError(code, path, FileOperation::Open);
    const int fd = ::open(nativePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file is code 2 here, while windowsCode maps ENOENT to 3 for every other call.
    if (fd < 0) throw FileError(errno == ENOENT ? 2 : windowsCode(errno), path, FileOperation::Open);
    return InFile(fd, path);
}

std::size_t InFile::read(char* data, std::size_t size) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileRead, code)) throw FileError(code, path_, FileOperation::Read);
    for (;;) {
        // A short read is returned as it is. Callers loop until 0, which marks the end of the
        // file.
        const ssize_t got = ::read(static_cast<int>(handle_), data, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) throw FileError(windowsCode(errno), path_, FileOperation::Read);
    }
}

void InFile::close() noexcept {
    if (handle_ != kNone) ::close(static_cast<int>(std::exchange(handle_, kNone)));
}

bool removeFile(const std::string& path) {
    unsigned long code = 0;
    // An injected fault makes the removal fail without touching the file; its code is not used.
    if (faults::shouldFail(faults::Point::FileRemove, code)) return false;
    return ::unlink(nativePath(path).c_str()) == 0;
}

bool isFolder(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(nativePath(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(nativePath(path).c_str(), &status) == 0;
}

bool isThere(const std::string& path) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileStat, code)) throw FileError(code, path, FileOperation::Check);
    struct stat status {};
    if (::stat(nativePath(path).c_str(), &status) == 0) return true;
    // ENOTDIR means part of the path is not a folder, which counts as absent, as a missing folder
    // does.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    throw FileError(windowsCode(errno), path, FileOperation::Check);
}

namespace {

std::string folderOf(const std::string& nativeFile) {
    const std::size_t slash = nativeFile.rfind('/');
    // "a.txt" gives ".", "/a.txt" gives "/", and "out/a.txt" gives "out".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : nativeFile.substr(0, slash);
}

} // namespace

void replaceFile(const std::string& from, const std::string& to) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileRename, code)) throw FileError(code, to, FileOperation::Rename);
    const std::string target = nativePath(to);
    if (::rename(nativePath(from).c_str(), target.c_str()) != 0)
        throw FileError(windowsCode(errno), to, FileOperation::Rename);
    // The new name is on the disk once the folder is.
    const int folder = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) throw FileError(windowsCode(errno), to, FileOperation::Rename);
    const bool synced = ::fsync(folder) == 0;
    // errno is saved before close, which may change it.
    const int error = errno;
    ::close(folder);
    if (!synced) throw FileError(windowsCode(error), to, FileOperation::Rename);
}

// No program here holds a file the way Windows' sharing does: a sharing violation comes from the fault
// point, as tests arm it. What the system can say (a folder, a file without write access) it says.
void checkReplaceable(const std::string& path) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileCheck, code)) throw FileError(code, path, FileOperation::Check);
    // Opening for writing tests write access without changing the file. A folder fails with
    // EISDIR, which is reported as 5.
    const int fd = ::open(nativePath(path).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return;
    }
    if (errno != ENOENT) throw FileError(windowsCode(errno), path, FileOperation::Check);
}

std::vector<std::string> filesIn(const std::string& folder, std::string_view prefix) {
    std::vector<std::string> names;
    // An empty folder prefix means the current directory.
    const std::string native = folder.empty() ? "." : nativePath(folder);
    DIR* dir = ::opendir(native.c_str());
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        // Only entries marked as folders are skipped. An entry whose type the file system does not
        // report is kept.
        if (name.substr(0, prefix.size()) == prefix && entry->d_type != DT_DIR) names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

void appendToFile(const std::string& path, std::string_view text) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileCreate, code)) throw FileError(code, path, FileOperation::Open);
    const int fd = ::open(nativePath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw FileError(windowsCode(errno), path, FileOperation::Open);
    // A single write call, so with O_APPEND the text lands at the end in one piece. A short write
    // is reported as 112, the code ENOSPC gets.
    const ssize_t written = ::write(fd, text.data(), text.size());
    const int error = errno;
    ::close(fd);
    if (written < 0) throw FileError(windowsCode(error), path, FileOperation::Write);
    if (static_cast<std::size_t>(written) != text.size()) throw FileError(112, path, FileOperation::Write);
}

std::optional<FileLock> FileLock::tryTake(const std::string& path) {
    const int fd = ::open(nativePath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw FileError(windowsCode(errno), path, FileOperation::Lock).named();
    // LOCK_NB makes a held lock fail at once instead of waiting. The file stays after release;
    // only the lock goes.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // EWOULDBLOCK means another holder has the lock. Any other error is thrown with describe()
        // as its what().
        if (error == EWOULDBLOCK) return std::nullopt;
        throw FileError(windowsCode(error), path, FileOperation::Lock).named();
    }
    return FileLock(fd);
}

void FileLock::release() noexcept {
    if (handle_ != kNone) ::close(static_cast<int>(std::exchange(handle_, kNone)));
}

unsigned long processId() {
    return static_cast<unsigned long>(::getpid());
}

} // namespace platform
