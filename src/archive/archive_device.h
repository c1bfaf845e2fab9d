#pragma once

#include "model/page.h"
#include "output/device.h"

#include "platform/core/streams.h"

#include <memory>
#include <string>

namespace korvex {

// Writes report archives: pages go as object streams into a temporary page file while their
// index records grow from offset 9 of the archive; at the end of the job the page file is
// copied behind the index and the header written. As for every file device, the archive is
// written under a temporary name in its folder and renamed into place when complete; a job
// that wrote no page leaves no archive.
class TppArchiveDevice final : public TppFileDevice {
public:
    TppArchiveDevice();
    ~TppArchiveDevice() override;

    std::string DeviceName() const override { return "ArchiveFile"; }
    std::string DefaultExt() const override { return "raf"; }
    std::string DefaultExtFilter() const override { return "Archive files|*.RAF|All files|*.*"; }
    std::string DeviceDescription() const override; // message 34

    bool SaveCompleteOutlineOnly() const { return FSaveCompleteOutlineOnly; }
    void SetSaveCompleteOutlineOnly(bool value) { FSaveCompleteOutlineOnly = value; }

    // Raises EPrintError (message 67) when the archive or the page file cannot be created.
    void StartJob() override;
    // Raises EWriteError "Stream-Schreibfehler" when writing fails; the job's files are then
    // released (temporary files removed).
    void SavePageToFile(TppPage& page) override;
    void EndJob() override;
    void CancelJob() override;
    int32_t PagesWritten() const { return FPagesWritten; }

protected:
    bool HasSavedPages() const override { return FPagesWritten > 0; }

private:
    void ReleasePageFile();

    bool FSaveCompleteOutlineOnly = true;
    std::unique_ptr<TFileStream> FPageFile;
    std::string FPageFileName;
    int32_t FPagesWritten = 0;
};

} // namespace korvex
