#pragma once

#include "output/page_request.h"

#include "platform/core/spare_work.h"
#include "platform/core/streams.h"

#include <functional>
#include <memory>
#include <string>

namespace korvex {

class TppPage;
class TppDrawCommand;
class TppPublisher;
class TppCustomCancelDialog;

// An output device: it states which pages it wants (its page request) and receives them
// from the publisher it is attached to. Devices are owned by whoever created them; the
// publisher never frees one. Copying is not allowed: a device has identity.
class TppDevice {
public:
    TppDevice();
    virtual ~TppDevice();
    TppDevice(const TppDevice&) = delete;
    TppDevice& operator=(const TppDevice&) = delete;

    // The name under which the device class is registered.
    virtual std::string DeviceName() const = 0;
    virtual bool IsFileDevice() const { return false; }
    virtual bool IsScreenDevice() const { return false; }

    void SetPublisher(TppPublisher* publisher);
    TppPublisher* Publisher() const { return FPublisher; }

    bool Active() const { return FActive; }
    void SetActive(bool active);
    bool Busy() const { return FBusy; }
    bool Cancelled() const { return FCancelled; }
    bool WaitingForPage() const { return FWaitingForPage; }
    bool IsRequestedPage() const { return FIsRequestedPage; }
    bool IsMessagePage() const { return FIsMessagePage; }
    bool FinalPagesOnly() const { return FFinalPagesOnly; }
    void SetFinalPagesOnly(bool value) { FFinalPagesOnly = value; }
    bool Stackable() const { return FStackable; }
    virtual void SetStackable(bool value);
    const std::string& StackName() const { return FStackName; }
    virtual void SetStackName(const std::string& name);
    const std::string& Status() const { return FStatus; }
    virtual void SetStatus(const std::string& status) { FStatus = status; }
    int32_t LanguageIndex() const { return FLanguageIndex; }
    void SetLanguageIndex(int32_t index) { FLanguageIndex = index; }
    TppCustomCancelDialog* CancelDialog() const { return FCancelDialog; }
    void SetCancelDialog(TppCustomCancelDialog* dialog) { FCancelDialog = dialog; }

    TppPageRequest& PageRequest() { return FPageRequest; }
    void SetPageRequest(const TppPageRequest& request) { FPageRequest.Assign(request); }

    // Hooks around each draw command of a page.
    virtual void BeforeDraw(TppDrawCommand& command) {}
    virtual void AfterDraw(TppDrawCommand& command) {}
    virtual void CancelJob();
    virtual bool Draw(TppDrawCommand& command) { return false; }
    virtual bool DrawUpdateable(TppDrawCommand& command) { return false; }
    virtual void EndJob();
    virtual void ReceivePage(TppPage& page);
    virtual void Reset();
    virtual void StartJob();

    // Asks the publisher for this device's pages (a job driven by the device).
    void MakePageRequest();
    void DoOnPageRequest() {
        if (OnPageRequest)
            OnPageRequest(*this);
    }
    // Draws each command of the page that lies on the paper, with the hooks around it.
    void DrawPage(TppPage& page);

    std::function<void(TppDevice&, TppPage&)> OnPageReceive;
    std::function<void(TppDevice&)> OnPageRequest;
    std::function<void(TppDevice&)> OnStartJob;
    std::function<void(TppDevice&)> OnEndJob;
    std::function<void(TppDevice&)> OnCancelJob;
    std::function<void(TppDevice&)> OnSetPublisher;

protected:
    bool FCancelled = false;
    bool FWaitingForPage = true;

private:
    friend class TppPublisher;
    bool FActive = true;
    bool FBusy = false;
    TppCustomCancelDialog* FCancelDialog = nullptr;
    bool FFinalPagesOnly = true;
    bool FIsRequestedPage = false;
    bool FIsMessagePage = false;
    int32_t FLanguageIndex = 0;
    TppPageRequest FPageRequest;
    TppPublisher* FPublisher = nullptr;
    bool FStackable = false;
    std::string FStackName;
    std::string FStatus;
};

// A device that writes an output stream.
class TppStreamDevice : public TppDevice {
public:
    ~TppStreamDevice() override;
    TStream* OutputStream() const { return FOutputStream; }
    // Writes into a stream the caller owns.
    void SetOutputStream(TStream* stream) { FOutputStream = stream; }

    void StartJob() override;
    void EndJob() override;
    void CancelJob() override;

    // Nothing for a count of 0 or without a stream; a short write raises EWriteError.
    void WriteBytes(const void* buffer, size_t count);
    void WriteText(const std::string& text);

protected:
    virtual void CreateOutputStream() = 0;
    virtual void ReleaseOutputStream() = 0;
    TStream* FOutputStream = nullptr;

private:
    bool FReleasing = false;
};

// A device that writes a file. The file is written under a temporary name in its folder and
// renamed into place when the job ends, so a cancelled or failed job leaves no partial file
// and keeps a file of the same name that was there before; a job that saved no page leaves
// no file.
class TppFileDevice : public TppStreamDevice {
public:
    TppFileDevice();
    ~TppFileDevice() override;
    bool IsFileDevice() const override { return true; }
    virtual std::string DefaultExt() const = 0;
    virtual std::string DefaultExtFilter() const = 0;
    virtual std::string DeviceDescription() const = 0;

    const std::string& FileName() const { return FFileName; }
    // Path variables are resolved here; ignored while busy.
    void SetFileName(const std::string& fileName);
    bool OpenFile() const { return FOpenFile; }
    void SetOpenFile(bool open) { FOpenFile = open; }
    bool AllowNewFile = true;
    bool AllowEmail = true;
    bool StartPrintJob = true;
    bool EndPrintJob = true;
    bool AutoOpen = true;
    int32_t PagesProcessed() const { return FPagesProcessed; }
    // Threads a job of the device may use, the caller's included (at least 1); a device that
    // cannot share its work keeps to the caller's thread. Taken when a job starts.
    int32_t Threads() const { return FThreads; }
    void SetThreads(int32_t threads) { FThreads = threads < 1 ? 1 : threads; }
    // A thread of the producer's offers to share the work of the running job when it has
    // nothing else to do (the thread that reads pages ahead, when it is ahead). The device
    // returns the work it can hand out, or null when it has none; the caller keeps it while it
    // helps.
    virtual std::shared_ptr<TSpareWork> LendThread() { return nullptr; }

    void StartJob() override;
    void EndJob() override;
    void CancelJob() override;
    void ReceivePage(TppPage& page) override;

    // Writes one page into the file; subclasses render it.
    virtual void SavePageToFile(TppPage& page) {}

protected:
    void CreateOutputStream() override;
    void ReleaseOutputStream() override;
    // Shows a progress text unless the dialog already shows it.
    void ShowProgress(const std::string& text);
    void ShowPageProgress(const TppPage& page);
    // Closes the file that is being written; commits it when pages were saved.
    void FinishFile(bool keep);
    // Whether the current file holds pages (and so is kept at the end).
    virtual bool HasSavedPages() const { return FPagesInFile > 0; }

private:
    void StartNewFile(TppPage& page);

    std::string FFileName;
    std::string FInitialFileName;
    bool FOpenFile = false;
    int32_t FPagesProcessed = 0;
    int32_t FPagesInFile = 0;
    std::unique_ptr<TAtomicFile> FFile;
    int32_t FThreads = 1;
};

} // namespace korvex
