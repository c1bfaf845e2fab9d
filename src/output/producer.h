#pragma once

#include "output/device.h"
#include "output/device_registry.h"
#include "output/forms.h"
#include "output/pdf_settings.h"
#include "output/publisher.h"

#include "model/printer_setup.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace korvex {

// A file device that writes PDF takes the producer's PDF settings when it is created.
class TppPDFSettingsTarget {
public:
    virtual ~TppPDFSettingsTarget() = default;
    virtual void SetPDFSettings(const TppPDFSettings& settings) = 0;
};

// A printer device takes the job's page setup from the producer when it is created.
class TppPrinterSetupTarget {
public:
    virtual ~TppPrinterSetupTarget() = default;
    virtual void SetPrinterSetup(const TppPrinterSetup& setup) = 0;
};

// The source side of an output job: owns the publisher, creates the output device for the
// device type, shows the dialogs that the front end registered, and runs the job. The
// devices and dialogs of a job are created per job and freed at its end.
class TppProducer {
public:
    TppProducer();
    virtual ~TppProducer();
    TppProducer(const TppProducer&) = delete;
    TppProducer& operator=(const TppProducer&) = delete;

    const std::string& DeviceType() const { return FDeviceType; }
    // An unknown name leaves the previous type; a file device's name also becomes the default
    // file device type.
    virtual void SetDeviceType(const std::string& name);
    const std::string& DefaultFileDeviceType() const { return FDefaultFileDeviceType; }
    void SetDefaultFileDeviceType(const std::string& name);
    const std::string& ArchiveFileName() const { return FArchiveFileName; }
    virtual void SetArchiveFileName(const std::string& fileName);
    const std::string& TextFileName() const { return FTextFileName; }
    void SetTextFileName(const std::string& fileName);
    const TppDeviceClass* DeviceClass() const;

    bool ShowPrintDialog = true;
    bool ShowCancelDialog = true;
    bool ModalCancelDialog = true;
    bool ModalPreview = true;
    bool AllowPrintToFile = false;
    bool AllowPrintToArchive = false;
    bool OpenFile = false;
    bool SavePrinterSetup = false;
    int32_t LanguageIndex = 0;
    bool MessageProcessing = true;

    int32_t CurrentPPI() const { return FCurrentPPI; }
    void SetCurrentPPI(int32_t ppi) { FCurrentPPI = ppi; }
    TppPrinterSetup& PrinterSetup() { return FPrinterSetup; }
    // The file of a batch run that the next job belongs to, for its progress dialog.
    void SetRunFile(size_t file, size_t fileCount) {
        FRunFile = file;
        FRunFileCount = fileCount;
    }
    // Threads each file device of the producer may use (see TppFileDevice::SetThreads).
    int32_t FileDeviceThreads() const { return FFileDeviceThreads; }
    void SetFileDeviceThreads(int32_t threads) { FFileDeviceThreads = threads < 1 ? 1 : threads; }
    // The options of PDF output, handed to every PDF device the producer creates.
    TppPDFSettings& PDFSettings() { return FPDFSettings; }
    TppPublisher& Publisher() { return FPublisher; }

    virtual void Print();
    virtual void PrintToDevices();
    // Called by the publisher to obtain pages; the base fires OnPageRequest.
    virtual void RequestPage(TppPublisher& publisher, TppPageRequest& request);
    virtual void Cancel();
    virtual void Reset();

    bool Producing() const { return FProducing; }
    bool Printing() const { return FPrinting; }
    bool PrintCancelled() const { return FPrintCancelled; }
    // Whether the last job that ran to its end was cancelled (by the user or a device) rather
    // than finished; kept until the next job starts.
    bool LastJobCancelled() const { return FLastJobCancelled; }
    TppDevice* FileDevice() const { return FFileDevice.get(); }
    TppDevice* PrinterDevice() const { return FPrinterDevice.get(); }

    std::function<void()> BeforePrint;
    std::function<void()> AfterPrint;
    std::function<void()> OnCancel;
    std::function<void()> OnCancelDialogCreate;
    std::function<void()> OnCancelDialogClose;
    std::function<void()> OnPreviewFormCreate;
    std::function<void()> OnPreviewFormClose;
    std::function<void()> OnPrintDialogCreate;
    std::function<void()> OnPrintDialogClose;
    std::function<void(TppDevice&)> OnFileDeviceCreate;
    std::function<void(TppDevice&)> OnPrinterDeviceCreate;
    std::function<void()> OnPrintingComplete;
    std::function<void(TppPublisher&, TppPageRequest&)> OnPageRequest;
    // Lets a user interface process its pending messages while pages are generated.
    std::function<void()> OnProcessMessages;

protected:
    void ProcessMessages() {
        if (MessageProcessing && OnProcessMessages)
            OnProcessMessages();
    }
    // Hands the producer's settings objects to a new file device.
    virtual void ConfigureFileDevice(TppFileDevice& device) {
        device.SetThreads(FFileDeviceThreads);
        if (auto* target = dynamic_cast<TppPDFSettingsTarget*>(&device))
            target->SetPDFSettings(FPDFSettings);
    }
    bool FPrinting = false;

private:
    void Preview();
    void PrintToFile(const TppDeviceClass& deviceClass);
    void PrintToPrinter(const TppDeviceClass& deviceClass);
    void RunJob(TppDevice& device);
    void CleanUp();

    std::string FDeviceType = "Screen";
    std::string FDefaultFileDeviceType = "PDF";
    std::string FArchiveFileName = "($MyDocuments)\\ReportArchive.raf";
    std::string FTextFileName = "($MyDocuments)\\Report.pdf";
    int32_t FCurrentPPI;
    int32_t FFileDeviceThreads = 1;
    size_t FRunFile = 0;
    size_t FRunFileCount = 0;
    TppPrinterSetup FPrinterSetup;
    TppPDFSettings FPDFSettings;
    std::unique_ptr<TppPrinterSetup> FSavedPrinterSetup;
    TppPublisher FPublisher;
    std::unique_ptr<TppDevice> FFileDevice;
    std::unique_ptr<TppDevice> FPrinterDevice;
    std::unique_ptr<TppCustomCancelDialog> FCancelDialog;
    std::unique_ptr<TppCustomPrintDialog> FPrintDialog;
    std::unique_ptr<TppCustomPreviewer> FPreviewer;
    bool FProducing = false;
    bool FInitialized = false;
    bool FPrintCancelled = false;
    bool FLastJobCancelled = false;
    bool FResetAfterPrinting = false;
};

} // namespace korvex
