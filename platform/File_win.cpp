/*
 * Implements the file layer over the Win32 ANSI file calls and passes GetLastError codes on
 * unchanged inside FileError. As on the POSIX side, each call with a fault point asks
 * faults::shouldFail first. It throws the injected code with the same operation and path a real
 * failure would carry. Sharing modes carry the rules: output files let others only read, the lock
 * file shares nothing, and checkReplaceable opens with the access a replacing rename needs. Large
 * buffers move in chunks of at most 0x40000000 bytes, because the Win32 calls take a DWORD length.
 */
#include "platform/File.h"

#include "platform/CodePage.h"
#include "platform/Faults.h"

#include <windows.h>

#include <utility>

namespace platform {

OutFile OutFile::create(const std::string& path) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileCreate, code))
        throw FileError(code, path, FileOperation::Create);
    // A new file is created as new, and only an existing one emptied: emptying a file, even an empty
    // one, makes Linux's ext4 write the whole file out when it is closed, which under Wine holds a
    // close of a file of hundreds of megabytes for a third of a second.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // CREATE_NEW fails with ERROR_FILE_EXISTS only when the file is already there, and only then
    // is it opened again with CREATE_ALWAYS to empty it. Any other failure of the first open skips
    // the retry, and that error is thrown below.
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
        h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw FileError(GetLastError(), path, FileOperation::Create);
    return OutFile(reinterpret_cast<std::intptr_t>(h), path);
}

OutFile OutFile::append(const std::string& path) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileCreate, code)) throw FileError(code, path, FileOperation::Open);
    // FILE_APPEND_DATA without GENERIC_WRITE makes every write land at the end of the file.
    // OPEN_ALWAYS creates the file when it is missing.
    HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw FileError(GetLastError(), path, FileOperation::Open);
    return OutFile(reinterpret_cast<std::intptr_t>(h), path);
}

void OutFile::write(const char* data, std::size_t size) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileWrite, code))
        throw FileError(code, path_, FileOperation::Write);
    HANDLE h = reinterpret_cast<HANDLE>(handle_);
    while (size > 0) {
        // A 3 GiB buffer goes out as three chunks of 0x40000000 bytes each.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr))
            throw FileError(GetLastError(), path_, FileOperation::Write);
        // A write that succeeds with nothing written would loop for ever, so it is reported as a
        // full disk.
        if (written == 0) throw FileError(ERROR_DISK_FULL, path_, FileOperation::Write);
        data += written;
        size -= written;
    }
}

void OutFile::flushToDisk() {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileFlush, code))
        throw FileError(code, path_, FileOperation::Flush);
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(handle_)))
        throw FileError(GetLastError(), path_, FileOperation::Flush);
}

void OutFile::close() {
    if (!isOpen()) return;
    // The handle is cleared before closing, so after any throw the object counts as closed. An
    // injected fault still closes the real handle, then throws the injected code in place of any
    // real one.
    HANDLE h = reinterpret_cast<HANDLE>(std::exchange(handle_, kNone));
    unsigned long code = 0;
    const bool injected = faults::shouldFail(faults::Point::FileClose, code);
    if (!CloseHandle(h) && !injected) throw FileError(GetLastError(), path_, FileOperation::Close);
    if (injected) throw FileError(code, path_, FileOperation::Close);
}

InFile InFile::open(const std::string& path) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileOpen, code)) throw FileError(code, path, FileOperation::Open);
    // FILE_SHARE_READ alone makes this open fail while another handle holds the file open for
    // writing.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw FileError(GetLastError(), path, FileOperation::Open);
    return InFile(reinterpret_cast<std::intptr_t>(h), path);
}

std::size_t InFile::read(char* data, std::size_t size) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileRead, code)) throw FileError(code, path_, FileOperation::Read);
    // A larger buffer is filled only up to the cap in one call. The caller gets the count and asks
    // again, and 0 marks the end of the file.
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(handle_), data, chunk, &got, nullptr))
        throw FileError(GetLastError(), path_, FileOperation::Read);
    return got;
}

void InFile::close() noexcept {
    if (handle_ != kNone) CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, kNone)));
}

bool removeFile(const std::string& path) {
    unsigned long code = 0;
    // An injected fault makes the deletion fail without touching the file; its code is not used.
    if (faults::shouldFail(faults::Point::FileRemove, code)) return false;
    return DeleteFileA(path.c_str()) != 0;
}

bool isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool isThere(const std::string& path) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileStat, code)) throw FileError(code, path, FileOperation::Check);
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    // A missing file and a missing folder on its path both count as absent. Other errors, such as
    // a folder that may not be read, are thrown.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    throw FileError(error, path, FileOperation::Check);
}

void replaceFile(const std::string& from, const std::string& to) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileRename, code)) throw FileError(code, to, FileOperation::Rename);
    // Wide names: MoveFileExA would read them in the same code page, but only the W form is documented
    // to take MOVEFILE_WRITE_THROUGH for a rename within one volume.
    if (!MoveFileExW(fromAnsi(from).c_str(), fromAnsi(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw FileError(GetLastError(), to, FileOperation::Rename);
}

void checkReplaceable(const std::string& path) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileCheck, code)) throw FileError(code, path, FileOperation::Check);
    // The access a replacing rename needs, sharing everything: the open fails only where a program holds
    // the file without sharing its deletion, which would fail the rename too. A folder is refused (5).
    const HANDLE h = CreateFileA(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A missing file returns with no error. ERROR_PATH_NOT_FOUND, for a missing folder, is
        // thrown.
        if (error != ERROR_FILE_NOT_FOUND) throw FileError(error, path, FileOperation::Check);
        return;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(h, &info);
    // The error is read before CloseHandle, which could change it.
    const DWORD error = known ? 0 : GetLastError();
    CloseHandle(h);
    if (!known) throw FileError(error, path, FileOperation::Check);
    // A read-only file may be renamed, but not replaced.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        throw FileError(ERROR_ACCESS_DENIED, path, FileOperation::Check);
}

std::vector<std::string> filesIn(const std::string& folder, std::string_view prefix) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    // The pattern is folder, prefix and "*": folder "C:" with prefix "out" searches "C:out*".
    // Names come back without the folder, and folders are skipped. When nothing matches,
    // FindFirstFileA fails and the list comes back empty.
    const HANDLE h = FindFirstFileA((folder + std::string(prefix) + "*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.emplace_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

void appendToFile(const std::string& path, std::string_view text) {
    unsigned long code = 0;
    if (faults::shouldFail(faults::Point::FileCreate, code)) throw FileError(code, path, FileOperation::Open);
    const HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw FileError(GetLastError(), path, FileOperation::Open);
    DWORD written = 0;
    // One WriteFile on a FILE_APPEND_DATA handle puts the text at the end in one piece. Sharing
    // write access lets other processes append at the same time.
    const bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    const DWORD error = ok ? 0 : GetLastError();
    CloseHandle(h);
    // When the write falls short and no error code is left, the failure is reported as a full
    // disk.
    if (!ok) throw FileError(error ? error : ERROR_DISK_FULL, path, FileOperation::Write);
}

std::optional<FileLock> FileLock::tryTake(const std::string& path) {
    // No sharing at all: another open of the file fails until the holder's handle closes, which the
    // system does when the holder's process ends.
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A sharing or lock violation means another process holds the file, so the caller gets
        // nothing instead of an error.
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return std::nullopt;
        // Any other failure is thrown with describe() as its what(), so the message names the file
        // and the lock operation.
        throw FileError(error, path, FileOperation::Lock).named();
    }
    return FileLock(reinterpret_cast<std::intptr_t>(h));
}

void FileLock::release() noexcept {
    if (handle_ != kNone) CloseHandle(reinterpret_cast<HANDLE>(std::exchange(handle_, kNone)));
}

unsigned long processId() {
    return GetCurrentProcessId();
}

} // namespace platform
