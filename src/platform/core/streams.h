#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace korvex {

// A seekable byte stream. Read returns how many bytes it could read (fewer at the end);
// Write fails with EWriteError "Stream-Schreibfehler" when not all bytes could be written.
class TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;

    virtual size_t Read(void* buffer, size_t count) = 0;
    virtual void Write(const void* buffer, size_t count) = 0;
    virtual int64_t Size() const = 0;
    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t position) = 0;

    // Reads exactly count bytes or fails with EReadError "Stream-Lesefehler".
    void ReadBuffer(void* buffer, size_t count);
    // Copies count bytes (all remaining when count is negative) from source at its position.
    void CopyFrom(TStream& source, int64_t count, size_t bufferSize = 1048576);
};

// Bytes in memory; the stream owns them.
class TMemoryStream final : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> bytes) : FBytes(std::move(bytes)) {}

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    int64_t Size() const override { return int64_t(FBytes.size()); }
    int64_t Position() const override { return FPosition; }
    void SetPosition(int64_t position) override;

    const std::vector<uint8_t>& Bytes() const { return FBytes; }
    void Clear() {
        FBytes.clear();
        FPosition = 0;
    }

private:
    std::vector<uint8_t> FBytes;
    int64_t FPosition = 0;
};

// A stream over a byte range owned by someone else (read only).
class TReadOnlyMemoryStream final : public TStream {
public:
    TReadOnlyMemoryStream(const void* data, size_t size)
        : FData(static_cast<const uint8_t*>(data)), FSize(size) {}
    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    int64_t Size() const override { return int64_t(FSize); }
    int64_t Position() const override { return FPosition; }
    void SetPosition(int64_t position) override;

private:
    const uint8_t* FData;
    size_t FSize;
    int64_t FPosition = 0;
};

// Reads another stream through a window of its bytes, so that many small reads near each
// other cost one read of the stream below: the archive reader's pages are parsed a few bytes at
// a time. Read only; the size is taken once, when the window is made, as the stream below is
// not expected to change while it is read.
class TReadWindowStream final : public TStream {
public:
    explicit TReadWindowStream(TStream& source, size_t windowSize = 65536);
    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    int64_t Size() const override { return FSize; }
    int64_t Position() const override { return FPosition; }
    void SetPosition(int64_t position) override { FPosition = std::max<int64_t>(0, position); }

private:
    TStream& FSource;
    std::vector<uint8_t> FWindow;
    int64_t FWindowStart = 0; // the source position of FWindow[0]
    size_t FWindowLength = 0; // bytes of FWindow that hold data
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

enum class TFileMode {
    fmOpenRead,  // existing file, read only, others may not write (advisory lock)
    fmCreate,    // create or truncate, read and write, exclusive
    fmCreateNew, // create a file that must not exist yet (temporary files)
};

// A file on disk. The constructor fails with EPrintError-free plain EKorvexError carrying
// the system's reason; callers turn that into their own message.
class TFileStream final : public TStream {
public:
    TFileStream(const std::string& fileName, TFileMode mode);
    // Takes over a handle that is already open for reading and writing.
    TFileStream(int handle, std::string fileName);
    ~TFileStream() override;

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    int64_t Size() const override;
    int64_t Position() const override { return FPosition; }
    void SetPosition(int64_t position) override;
    // Reads at a position without moving the stream's own: other threads may call it while
    // the stream is used.
    size_t ReadAt(int64_t position, void* buffer, size_t count) const;

    const std::string& FileName() const { return FFileName; }
    void Flush();

private:
    int FHandle = -1;
    std::string FFileName;
    int64_t FPosition = 0;
};

// Opens a file for reading; nullptr when it cannot be opened.
std::unique_ptr<TFileStream> TryOpenFileForRead(const std::string& fileName);

// Creates a new, empty file with a unique name "<prefix>XXXXXX.tmp" in folder (the system's
// temporary folder when empty) and returns it; fails with EKorvexError on error.
std::unique_ptr<TFileStream> CreateTempFile(const std::string& prefix,
                                            const std::string& folder = {});

// The system's temporary folder ($TMPDIR, else /tmp), without a trailing slash.
std::string TempFolder();

// Output file written under a temporary name in the target folder and renamed into place by
// Commit. Destroyed without Commit, it removes the temporary file and leaves any existing
// file of the final name untouched.
class TAtomicFile {
public:
    explicit TAtomicFile(std::string fileName);
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    TFileStream& Stream() { return *FStream; }
    const std::string& FileName() const { return FFileName; }
    void Commit();
    void Abandon();

private:
    std::string FFileName;
    std::string FTempName;
    std::unique_ptr<TFileStream> FStream;
};

bool FileExists(const std::string& fileName);
bool DeleteFile(const std::string& fileName);
std::string ExtractFileDir(const std::string& fileName);
std::string ExtractFileName(const std::string& fileName);
std::string ChangeFileExt(const std::string& fileName, const std::string& extension);

} // namespace korvex
