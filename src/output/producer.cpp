/*
 * Drives an output job from the caller's request to the finished output. Print chooses preview,
 * file device or printer device through the device registry and may show a print dialog first. It
 * then creates the device, attaches it to the publisher and hands it to RunJob. RunJob calls
 * PrintToDevices, inside a cancel dialog's modal loop when one exists. PrintToDevices starts,
 * publishes and ends the publisher's job, turns failures into cancellation and rethrows the first
 * error after the after-print events. CleanUp closes dialogs, restores the printer setup unless
 * told to keep it, and detaches and frees the devices.
 */
#include "output/producer.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "platform/core/system.h"
#include "resources/messages.h"

namespace korvex {

TppProducer::TppProducer() : FCurrentPPI(ScreenPixelsPerInch()) {
    FPrinterSetup.FCollation = true;
    FPrinterSetup.FCopies = 1;
    FPrinterSetup.FDuplex = TppDuplexType::dpDefault;
    // The publisher's page requests are passed on through RequestPage to the caller's
    // OnPageRequest, if one is set.
    FPublisher.OnPageRequest = [this](TppPublisher& publisher, TppPageRequest& request) {
        RequestPage(publisher, request);
    };
}

TppProducer::~TppProducer() {
    // The handler captures this, so it is cleared before any member teardown.
    FPublisher.OnPageRequest = nullptr;
    // Devices go before the publisher they are attached to.
    FFileDevice.reset();
    FPrinterDevice.reset();
}

const TppDeviceClass* TppProducer::DeviceClass() const {
    return TppDeviceRegistry::Instance().Find(FDeviceType);
}

// Unknown names are ignored and keep the current type. A file device type also becomes the default
// file device type.
void TppProducer::SetDeviceType(const std::string& name) {
    const TppDeviceClass* c = TppDeviceRegistry::Instance().Find(name);
    if (!c)
        return;
    FDeviceType = name;
    if (c->IsFileDevice)
        SetDefaultFileDeviceType(name);
}

void TppProducer::SetDefaultFileDeviceType(const std::string& name) {
    const TppDeviceClass* c = TppDeviceRegistry::Instance().Find(name);
    if (!c || !c->IsFileDevice)
        return;
    FDefaultFileDeviceType = name;
    // The text file name follows the new device's extension, except for raf and txt. For example,
    // report.txt with a device whose DefaultExt is pdf becomes report.pdf.
    if (!FTextFileName.empty() && c->DefaultExt != "raf" && c->DefaultExt != "txt")
        FTextFileName = ChangeFileExt(FTextFileName, "." + c->DefaultExt);
}

void TppProducer::SetArchiveFileName(const std::string& fileName) {
    if (FPrinting)
        return;
    FArchiveFileName = fileName;
    // A new archive clears the initialized and cancelled flags and resets the devices, so the next
    // job regenerates its pages.
    Reset();
    FPublisher.ResetDevices();
}

void TppProducer::SetTextFileName(const std::string& fileName) {
    if (FPrinting)
        return;
    FTextFileName = fileName;
}

void TppProducer::RequestPage(TppPublisher& publisher, TppPageRequest& request) {
    if (OnPageRequest)
        OnPageRequest(publisher, request);
}

void TppProducer::Cancel() {
    FPrintCancelled = true;
    FPublisher.CancelJob();
}

void TppProducer::Reset() {
    if (FPrinting)
        return;
    FInitialized = false;
    FPrintCancelled = false;
}

void TppProducer::Print() {
    // A call while the publisher is busy returns without effect.
    if (FPublisher.Busy())
        return;
    FProducing = true;
    // The screen device publishes inside the previewer's modal loop instead of through RunJob.
    if (FDeviceType == "Screen") {
        Preview();
        return;
    }
    const TppDeviceClass* deviceClass = DeviceClass();
    // Production is refused while a cancel dialog is still held or when the device type is not
    // registered.
    if (FCancelDialog || !deviceClass) {
        FProducing = false;
        return;
    }
    // The snapshot is taken before the dialog can change the setup. CleanUp restores it unless
    // SavePrinterSetup is set, and PrintToPrinter compares against it.
    FSavedPrinterSetup = std::make_unique<TppPrinterSetup>();
    FSavedPrinterSetup->Assign(FPrinterSetup);
    try {
        if (ShowPrintDialog) {
            FPrintDialog = TppFormRegistry::Instance().CreatePrintDialog();
            if (FPrintDialog) {
                if (OnPrintDialogCreate)
                    OnPrintDialogCreate();
                const bool ok = FPrintDialog->ShowModal(*this);
                if (OnPrintDialogClose)
                    OnPrintDialogClose();
                if (!ok) {
                    CleanUp();
                    return;
                }
                // The dialog may have changed the device type, so the class is looked up again.
                deviceClass = DeviceClass();
                if (!deviceClass) {
                    CleanUp();
                    return;
                }
            }
        }
        if (deviceClass->IsFileDevice) {
            PrintToFile(*deviceClass);
        } else {
            PrintToPrinter(*deviceClass);
        }
    } catch (...) {
        CleanUp();
        throw;
    }
}

void TppProducer::Preview() {
    // A previewer that is already open makes this a no-op.
    if (FPreviewer)
        return;
    FPreviewer = TppFormRegistry::Instance().CreatePreviewer();
    if (!FPreviewer) {
        FProducing = false;
        throw EReportError(ppFormatMessage(kMsgPreviewUnavailable, {}));
    }
    FPreviewer->OnCancel = [this] { Cancel(); };
    FPreviewer->SetReport(this);
    if (OnPreviewFormCreate)
        OnPreviewFormCreate();
    // Errors inside the modal loop are held, then rethrown only after the events have fired and
    // the previewer is freed.
    std::exception_ptr failure;
    FPreviewer->ShowModal([&] {
        try {
            if (FDeviceType == "Screen")
                PrintToDevices();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    FProducing = false;
    if (AfterPrint)
        AfterPrint();
    if (OnPreviewFormClose)
        OnPreviewFormClose();
    FPreviewer.reset();
    ProcessMessages();
    if (failure)
        std::rethrow_exception(failure);
}

void TppProducer::PrintToFile(const TppDeviceClass& deviceClass) {
    std::unique_ptr<TppDevice> device = deviceClass.Create();
    auto* fileDevice = dynamic_cast<TppFileDevice*>(device.get());
    if (!fileDevice) // the registry said file device; a class that is not one cannot write a file
        throw EReportError("TppProducer.PrintToFile: \"" + deviceClass.DeviceName +
                           "\" ist kein Dateigerät.");
    fileDevice->SetLanguageIndex(LanguageIndex);
    fileDevice->SetOpenFile(OpenFile);
    // Archive files use the archive name and are never opened afterwards, whatever OpenFile says.
    if (deviceClass.DefaultExt == "raf") {
        fileDevice->SetFileName(FArchiveFileName);
        fileDevice->SetOpenFile(false);
    } else {
        fileDevice->SetFileName(FTextFileName);
    }
    ConfigureFileDevice(*fileDevice);
    // Checked after configuration, so a device left from an earlier job blocks the new one. The
    // new device is then freed by its unique_ptr.
    if (FFileDevice)
        throw EReportError("TppProducer.PrintToFile: The file device has already been created.");
    FFileDevice = std::move(device);
    FFileDevice->SetPublisher(&FPublisher);
    if (OnFileDeviceCreate)
        OnFileDeviceCreate(*FFileDevice);
    RunJob(*FFileDevice);
}

void TppProducer::PrintToPrinter(const TppDeviceClass& deviceClass) {
    if (FFileDevice)
        throw EReportError("TppProducer.PrintToPrinter: The file device has already been created.");
    FPrinterDevice = deviceClass.Create();
    FPrinterDevice->SetLanguageIndex(LanguageIndex);
    // Only devices that implement TppPrinterSetupTarget receive the setup.
    if (auto* target = dynamic_cast<TppPrinterSetupTarget*>(FPrinterDevice.get()))
        target->SetPrinterSetup(FPrinterSetup);
    FPrinterDevice->SetPublisher(&FPublisher);
    if (OnPrinterDeviceCreate)
        OnPrinterDeviceCreate(*FPrinterDevice);
    // If the dialog changed the printer definition, the publisher's pages are cleared now. CleanUp
    // clears them again so the next job regenerates them for the restored setup.
    if (FSavedPrinterSetup && !FPrinterSetup.IsPrinterDefEqual(*FSavedPrinterSetup)) {
        FResetAfterPrinting = true;
        FPublisher.Clear();
        Reset();
    }
    RunJob(*FPrinterDevice);
}

void TppProducer::RunJob(TppDevice& device) {
    if (ShowCancelDialog)
        FCancelDialog = TppFormRegistry::Instance().CreateCancelDialog();
    if (FCancelDialog) {
        FCancelDialog->SetAllowCancel(true);
        FCancelDialog->SetRunFile(FRunFile, FRunFileCount);
        FCancelDialog->OnCancel = [this] { Cancel(); };
        // The lambda refers to device, which lives until CleanUp runs after the modal loop
        // returns.
        FCancelDialog->OnClose = [this, &device] {
            if (OnCancelDialogClose)
                OnCancelDialogClose();
            device.SetCancelDialog(nullptr);
        };
        device.SetCancelDialog(FCancelDialog.get());
        if (OnCancelDialogCreate)
            OnCancelDialogCreate();
        std::exception_ptr failure;
        FCancelDialog->ShowModal([&] {
            try {
                PrintToDevices();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        // Detached again in case OnClose did not fire, before the dialog is freed.
        device.SetCancelDialog(nullptr);
        FCancelDialog.reset();
        ProcessMessages();
        if (failure)
            std::rethrow_exception(failure);
    } else {
        PrintToDevices();
    }
    // Reached only on success. A rethrown error reaches Print's catch, which calls CleanUp
    // instead.
    CleanUp();
}

void TppProducer::PrintToDevices() {
    if (FPublisher.Busy())
        return;
    if (BeforePrint)
        BeforePrint();
    // A cancel that is still pending skips the publisher reset. Both flags are cleared right
    // after, so the next job starts fresh.
    if (!FInitialized && !FPrintCancelled)
        FPublisher.Reset();
    FInitialized = true;
    FPrintCancelled = false;
    FLastJobCancelled = false;
    try {
        FPublisher.StartJob();
    } catch (...) {
        // A device that could not start (an output file that cannot be created) ends the job
        // for all, so that the next job can run.
        FPublisher.CancelJob();
        throw;
    }
    std::exception_ptr failure;
    try {
        FPublisher.Publish();
    } catch (...) {
        failure = std::current_exception();
        // A publishing error is turned into a cancel, so the job ends through the cancel path
        // below.
        Cancel();
    }
    // Records whether this job ended by cancel, from the user or from a failure.
    FLastJobCancelled = FPrintCancelled;
    if (FPrintCancelled) {
        Reset();
        if (OnCancel)
            OnCancel();
        if (FPublisher.Busy())
            FPublisher.CancelJob();
    } else {
        try {
            FPublisher.EndJob();
        } catch (...) {
            // The first error is kept: a publishing error wins over a later EndJob error.
            if (!failure)
                failure = std::current_exception();
            FPublisher.CancelJob();
        }
    }
    const TppDeviceClass* c = DeviceClass();
    // Screen devices skip these events here; Preview fires AfterPrint itself once the previewer
    // closes.
    if (!c || !c->IsScreenDevice) {
        if (AfterPrint)
            AfterPrint();
        if (OnPrintingComplete)
            OnPrintingComplete();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TppProducer::CleanUp() {
    if (FCancelDialog) {
        FCancelDialog->Close();
        FCancelDialog.reset();
    }
    if (FResetAfterPrinting) {
        FPublisher.Clear();
        Reset();
    }
    // The setup from before the dialog comes back unless SavePrinterSetup asks to keep the
    // dialog's changes.
    if (FSavedPrinterSetup && !SavePrinterSetup)
        FPrinterSetup.Assign(*FSavedPrinterSetup);
    FPrintDialog.reset();
    FSavedPrinterSetup.reset();
    // Each device is detached from the publisher before it is freed.
    if (FFileDevice)
        FFileDevice->SetPublisher(nullptr);
    FFileDevice.reset();
    if (FPrinterDevice)
        FPrinterDevice->SetPublisher(nullptr);
    FPrinterDevice.reset();
    FProducing = false;
    FResetAfterPrinting = false;
}

} // namespace korvex
