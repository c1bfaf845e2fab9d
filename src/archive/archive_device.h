#pragma once

#include "model/page.h"

#include "platform/core/streams.h"

#include <memory>
#include <string>

namespace korvex {

// Writes report archives: pages go as object streams into a temporary page file while their
// index records grow from offset 9 of the archive; at the end of the job the page file is
// copied behind the index and the header written. The archive is written under a temporary
// name in its folder and renamed into place when complete, so a failed or cancelled job never
// leaves a half-written archive and never destroys the file it would have replaced. A job that
// wrote no page leaves no archive.
class TppArchiveDevice {
public:
    TppArchiveDevice();
    ~TppArchiveDevice();
    TppArchiveDevice(const TppArchiveDevice&) = delete;
    TppArchiveDevice& operator=(const TppArchiveDevice&) = delete;

    static constexpr const char* DeviceName() { return "ArchiveFile"; }
    static constexpr const char* DefaultExt() { return "raf"; }
    static constexpr const char* FileFilter() { return "Archive files|*.RAF|All files|*.*"; }
    static std::string DeviceDescription(); // message 34

    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& fileName) { FFileName = fileName; }
    bool SaveCompleteOutlineOnly() const { return FSaveCompleteOutlineOnly; }
    void SetSaveCompleteOutlineOnly(bool value) { FSaveCompleteOutlineOnly = value; }
    // A job may span several calls (merging): only the first starts it, only the last ends it.
    bool StartPrintJob = true;
    bool EndPrintJob = true;

    // Raises EPrintError (message 67) when the archive or the page file cannot be created.
    void StartJob();
    // Raises EWriteError "Stream-Schreibfehler" when writing fails; the job's files are then
    // released (temporary files removed).
    void SavePageToFile(TppPage& page);
    void EndJob();
    // Drops the job: temporary files removed, no archive written.
    void Cancel();
    int32_t PagesWritten() const { return FPagesWritten; }

private:
    void ReleaseStreams();

    std::string FFileName;
    bool FSaveCompleteOutlineOnly = true;
    std::unique_ptr<TAtomicFile> FArchive;
    std::unique_ptr<TFileStream> FPageFile;
    std::string FPageFileName;
    int32_t FPagesWritten = 0;
};

} // namespace korvex
