/*
 * Implements seekable byte streams over owned memory, borrowed memory, a buffered window onto
 * another stream, and POSIX file descriptors, plus temporary-file, atomic-replace and path-string
 * helpers. Each stream keeps its own position; file reads and writes go through pread and pwrite
 * at that position, so the descriptor's offset is never used. ReadBuffer and CopyFrom build
 * exact-length reads and copies on top of each stream's Read. TAtomicFile gets its temporary file
 * from CreateTempFile in the target folder, callers write through Stream(), and Commit closes and
 * renames it over the target, while Abandon or the destructor unlinks it.
 */
#include "platform/core/streams.h"

#include "platform/core/errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvex {

namespace {
[[noreturn]] void ThrowReadError() {
    throw EReadError("Stream-Lesefehler");
}
[[noreturn]] void ThrowWriteError() {
    throw EWriteError("Stream-Schreibfehler");
}
} // namespace

void TStream::ReadBuffer(void* buffer, size_t count) {
    // A zero count returns without calling Read, so an empty read never fails, even at the end of
    // the stream.
    if (count != 0 && Read(buffer, count) != count)
        ThrowReadError();
}

void TStream::CopyFrom(TStream& source, int64_t count, size_t bufferSize) {
    // A source positioned past its end gives 0 here rather than a negative count.
    if (count < 0)
        count = std::max<int64_t>(0, source.Size() - source.Position());
    // The buffer is no larger than the copy and at least one byte: copying 10 bytes with the
    // default size allocates 10 bytes, not 1 MiB.
    std::vector<uint8_t> buffer(
        std::min<int64_t>(int64_t(bufferSize), std::max<int64_t>(count, 1)));
    while (count > 0) {
        const size_t n = size_t(std::min<int64_t>(count, int64_t(buffer.size())));
        // Throws EReadError when the source ends early; the chunks already written to this stream
        // stay written.
        source.ReadBuffer(buffer.data(), n);
        Write(buffer.data(), n);
        count -= int64_t(n);
    }
}

size_t TMemoryStream::Read(void* buffer, size_t count) {
    // The position can lie past the end after SetPosition; reading there returns 0.
    if (FPosition >= Size())
        return 0;
    const size_t n = std::min<size_t>(count, size_t(Size() - FPosition));
    std::memcpy(buffer, FBytes.data() + FPosition, n);
    FPosition += int64_t(n);
    return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
    if (count == 0)
        return;
    const size_t end = size_t(FPosition) + count;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (size_t(FPosition) == FBytes.size()) {
        // Appending, the usual case: copy once instead of clearing the new bytes first.
        FBytes.insert(FBytes.end(), bytes, bytes + count);
    } else {
        // Writing after a seek past the end fills the gap with zeros: size 4, position 10, writing
        // 2 bytes gives size 12 with bytes 4 to 9 zero.
        if (end > FBytes.size())
            FBytes.resize(end);
        std::memcpy(FBytes.data() + FPosition, bytes, count);
    }
    FPosition = int64_t(end);
}

void TMemoryStream::SetPosition(int64_t position) {
    // Negative positions become 0; there is no upper bound, and Read and Write handle positions
    // past the end.
    FPosition = std::max<int64_t>(0, position);
}

size_t TReadOnlyMemoryStream::Read(void* buffer, size_t count) {
    if (FPosition >= int64_t(FSize))
        return 0;
    const size_t n = std::min<size_t>(count, FSize - size_t(FPosition));
    // FData is borrowed, so the bytes must outlive the stream.
    std::memcpy(buffer, FData + FPosition, n);
    FPosition += int64_t(n);
    return n;
}

void TReadOnlyMemoryStream::Write(const void*, size_t) {
    ThrowWriteError();
}

void TReadOnlyMemoryStream::SetPosition(int64_t position) {
    FPosition = std::max<int64_t>(0, position);
}

TReadWindowStream::TReadWindowStream(TStream& source, size_t windowSize)
    : FSource(source), FWindow(std::max<size_t>(windowSize, 1)), FSize(source.Size()) {}

size_t TReadWindowStream::Read(void* buffer, size_t count) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // Reads stop at the cached size even if the source has grown since.
    while (done < count && FPosition < FSize) {
        const int64_t offset = FPosition - FWindowStart;
        if (offset >= 0 && offset < int64_t(FWindowLength)) {
            const size_t n = std::min(count - done, FWindowLength - size_t(offset));
            std::memcpy(out + done, FWindow.data() + offset, n);
            done += n;
            FPosition += int64_t(n);
            continue;
        }
        // Example with a 64 KiB window: a 4-byte read at position 100 with an empty window refills
        // the window from 100 and copies the 4 bytes on the next pass; a read at 104 is then
        // served from memory.
        if (count - done >= FWindow.size()) {
            // A large read goes straight to the source.
            FSource.SetPosition(FPosition);
            const size_t n = FSource.Read(out + done, count - done);
            done += n;
            FPosition += int64_t(n);
            break;
        }
        FSource.SetPosition(FPosition);
        FWindowStart = FPosition;
        FWindowLength = FSource.Read(FWindow.data(), FWindow.size());
        // An empty refill means the source has no more bytes, so the loop ends with a short count.
        if (FWindowLength == 0)
            break;
    }
    return done;
}

void TReadWindowStream::Write(const void*, size_t) {
    ThrowWriteError();
}

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : FFileName(fileName) {
    // O_CLOEXEC keeps the descriptor from being inherited by programs started with exec.
    int flags = O_CLOEXEC;
    switch (mode) {
    case TFileMode::fmOpenRead:
        flags |= O_RDONLY;
        break;
    case TFileMode::fmCreate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
    case TFileMode::fmCreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
    }
    // The 0666 mode is reduced by the process umask when a file is created.
    FHandle = ::open(fileName.c_str(), flags, 0666);
    if (FHandle < 0)
        throw EKorvexError(std::strerror(errno));
    struct stat st {};
    // Opening a directory read-only succeeds on POSIX systems, so directories are rejected here
    // with the EISDIR message.
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EKorvexError(std::strerror(EISDIR));
    }
    // Advisory locks stand in for the share modes: readers share, writers are exclusive.
    ::flock(FHandle, (mode == TFileMode::fmOpenRead ? LOCK_SH : LOCK_EX) | LOCK_NB);
}

// Takes ownership of the handle; the destructor closes it.
TFileStream::TFileStream(int handle, std::string fileName)
    : FHandle(handle), FFileName(std::move(fileName)) {
    ::flock(FHandle, LOCK_EX | LOCK_NB);
}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

size_t TFileStream::Read(void* buffer, size_t count) {
    const size_t done = ReadAt(FPosition, buffer, count);
    FPosition += int64_t(done);
    return done;
}

size_t TFileStream::ReadAt(int64_t position, void* buffer, size_t count) const {
    size_t done = 0;
    while (done < count) {
        // pread leaves the descriptor's offset alone, so this call never disturbs FPosition. EINTR
        // is retried, and only end of file gives a short count.
        const ssize_t n = ::pread(FHandle, static_cast<char*>(buffer) + done, count - done,
                                  position + int64_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowReadError();
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return done;
}

void TFileStream::Write(const void* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(FHandle, static_cast<const char*>(buffer) + done, count - done,
                                   FPosition + int64_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ThrowWriteError();
        }
        // A write that makes no progress counts as a failure, so the loop cannot spin forever.
        if (n == 0)
            ThrowWriteError();
        done += size_t(n);
    }
    FPosition += int64_t(done);
}

int64_t TFileStream::Size() const {
    struct stat st {};
    // fstat runs on every call, so the size includes earlier writes; it is 0 when fstat fails.
    if (::fstat(FHandle, &st) != 0)
        return 0;
    return int64_t(st.st_size);
}

void TFileStream::SetPosition(int64_t position) {
    FPosition = std::max<int64_t>(0, position);
}

void TFileStream::Flush() {
    // EINVAL comes from descriptors that do not support syncing and is not treated as a failure.
    if (::fsync(FHandle) != 0 && errno != EINVAL)
        ThrowWriteError();
}

std::unique_ptr<TFileStream> TryOpenFileForRead(const std::string& fileName) {
    try {
        return std::make_unique<TFileStream>(fileName, TFileMode::fmOpenRead);
    } catch (const EKorvexError&) {
        return nullptr;
    }
}

std::string TempFolder() {
    const char* dir = std::getenv("TMPDIR");
    std::string result = dir && *dir ? dir : "/tmp";
    // Trailing slashes are removed but a lone "/" is kept: "/var/tmp//" becomes "/var/tmp".
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

std::unique_ptr<TFileStream> CreateTempFile(const std::string& prefix, const std::string& folder) {
    std::string templ = (folder.empty() ? TempFolder() : folder) + "/" + prefix + "XXXXXX.tmp";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    // The handle is kept: opening the new file again with O_TRUNC would make ext4 start writing
    // it out when it is closed, as it does for a file rewritten in place.
    const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0)
        throw EKorvexError(std::strerror(errno));
    return std::make_unique<TFileStream>(fd, std::string(name.data()));
}

TAtomicFile::TAtomicFile(std::string fileName) : FFileName(std::move(fileName)) {
    // Strings are built with append: GCC 12 at -O3 warns falsely (-Wrestrict) about assigning
    // and concatenating short literals here.
    std::string dir = ExtractFileDir(FFileName);
    // A bare file name has no folder part, so the temporary file goes into the current folder.
    // Keeping it beside the target keeps it on the same file system, which rename needs.
    if (dir.empty())
        dir.push_back('.');
    std::string prefix(1, '.');
    prefix.append(ExtractFileName(FFileName));
    prefix.push_back('.');
    auto stream = CreateTempFile(prefix, dir);
    FTempName = stream->FileName();
    FStream = std::move(stream);
}

TAtomicFile::~TAtomicFile() {
    Abandon();
}

void TAtomicFile::Commit() {
    // Calling Commit after Commit or Abandon does nothing.
    if (!FStream)
        return;
    // Closing the handle first also releases its lock before the file is renamed.
    FStream.reset();
    ::chmod(FTempName.c_str(), 0644);
    if (std::rename(FTempName.c_str(), FFileName.c_str()) != 0) {
        // errno is saved because unlink may overwrite it; the target file is left as it was.
        const int err = errno;
        ::unlink(FTempName.c_str());
        FTempName.clear();
        throw EKorvexError(std::strerror(err));
    }
    // Nothing is left for the destructor's Abandon to delete.
    FTempName.clear();
}

void TAtomicFile::Abandon() {
    FStream.reset();
    if (!FTempName.empty()) {
        ::unlink(FTempName.c_str());
        FTempName.clear();
    }
}

bool FileExists(const std::string& fileName) {
    struct stat st {};
    // stat follows symbolic links; directories and other non-regular files count as absent.
    return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DeleteFile(const std::string& fileName) {
    return ::unlink(fileName.c_str()) == 0;
}

std::string ExtractFileDir(const std::string& fileName) {
    // "a/b/c" gives "a/b", "/a" gives "/", and "c" gives "".
    const auto slash = fileName.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    if (slash == 0)
        return "/";
    return fileName.substr(0, slash);
}

std::string ExtractFileName(const std::string& fileName) {
    const auto slash = fileName.find_last_of('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& extension) {
    const auto slash = fileName.find_last_of('/');
    const auto dot = fileName.find_last_of('.');
    // A dot in the folder part is ignored: "dir.v2/file" with ".txt" gives "dir.v2/file.txt". Only
    // the last extension is replaced, so "a.tar.gz" gives "a.tar.txt".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return fileName + extension;
    return fileName.substr(0, dot) + extension;
}

} // namespace korvex
