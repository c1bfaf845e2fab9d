/*
 * Connects output devices to a publisher and tracks a print job through the FBusy, FCancelled and
 * FWaitingForPage flags. ReceivePage classifies each page against the current page request, and
 * DrawPage sends each command through the BeforeDraw, Draw and AfterDraw hooks. TppStreamDevice
 * opens an output stream when a job starts and releases it when the job ends or is cancelled,
 * guarding against re-entry. TppFileDevice writes pages into a TAtomicFile that is committed only
 * when pages were saved. It can split a job into several files named from each page's suffix.
 */
#include "output/device.h"

#include "output/file_path_variables.h"
#include "output/forms.h"
#include "output/publisher.h"

#include "model/page.h"

#include "resources/messages.h"

#include "platform/core/errors.h"
#include "platform/core/shell.h"
#include "platform/core/text.h"

namespace korvex {

// ---- TppDevice ---------------------------------------------------------------------------

TppDevice::TppDevice() = default;

TppDevice::~TppDevice() {
    if (FPublisher)
        FPublisher->RemoveDevice(this);
}

// Setting the same publisher again does nothing. Otherwise the old publisher is told to drop this
// device before the new one adds it.
void TppDevice::SetPublisher(TppPublisher* publisher) {
    if (publisher == FPublisher)
        return;
    if (FPublisher)
        FPublisher->RemoveDevice(this);
    FPublisher = nullptr;
    if (publisher)
        publisher->AddDevice(this);
    if (OnSetPublisher)
        OnSetPublisher(*this);
}

// Requests made while a job is running are ignored.
void TppDevice::SetActive(bool active) {
    if (!FBusy)
        FActive = active;
}

void TppDevice::SetStackable(bool value) {
    // Stacking can change only while the device is detached from a publisher and idle.
    if (!FPublisher && !FBusy)
        FStackable = value;
}

void TppDevice::SetStackName(const std::string& name) {
    if (!FPublisher && !FBusy)
        FStackName = name;
}

void TppDevice::StartJob() {
    // A second start during a running job is ignored and fires no OnStartJob.
    if (FBusy)
        return;
    FBusy = true;
    FCancelled = false;
    if (OnStartJob)
        OnStartJob(*this);
}

void TppDevice::EndJob() {
    if (!FBusy)
        return;
    FBusy = false;
    // Waiting is re-armed so the next page request waits for its pages.
    FWaitingForPage = true;
    if (OnEndJob)
        OnEndJob(*this);
}

void TppDevice::CancelJob() {
    FCancelled = true;
    FBusy = false;
    FWaitingForPage = true;
    if (OnCancelJob)
        OnCancelJob(*this);
}

void TppDevice::Reset() {
    FCancelled = false;
    FPageRequest.Assign(TppPageRequest());
}

void TppDevice::ReceivePage(TppPage& page) {
    FIsMessagePage = false;
    FIsRequestedPage = FPageRequest.IsRequestedPage(page);
    // A page from the calculation pass, or a non-final page when only final pages are wanted, is
    // marked as a message page.
    if (page.FCalculation || (FFinalPagesOnly && !page.FFinal))
        FIsMessagePage = true;
    if (OnPageReceive)
        OnPageReceive(*this, page);
    // Only final, non-calculation pages can complete the request.
    if (FWaitingForPage && page.FFinal && !page.FCalculation)
        FWaitingForPage = !FPageRequest.AllPagesReceived(page);
}

void TppDevice::MakePageRequest() {
    if (!FPublisher)
        return;
    FWaitingForPage = true;
    TppPublisher* publisher = FPublisher;
    // On a failure the job is cancelled and, under the same rule as below, ended before the error
    // is passed on.
    try {
        publisher->StartJob();
        publisher->Publish();
    } catch (...) {
        publisher->CancelJob();
        if (!FWaitingForPage || FPageRequest.FPageSetting == TppPageSettingType::psNone)
            publisher->EndJob();
        throw;
    }
    // The job stays open when pages are still awaited and a page setting is in force, so later
    // pages can arrive in the same job.
    if (!FWaitingForPage || FPageRequest.FPageSetting == TppPageSettingType::psNone)
        publisher->EndJob();
}

void TppDevice::DrawPage(TppPage& page) {
    const TppPageDef& def = page.PageDef();
    for (int i = 0; i < page.GetDrawCommandCount(); ++i) {
        TppDrawCommand& command = *page.GetDrawCommandForIndex(i);
        // Commands whose left or top edge lies beyond the page's width or height in microns are
        // skipped.
        if (command.Left() > def.FmmWidth || command.Top() > def.FmmHeight)
            continue;
        BeforeDraw(command);
        try {
            Draw(command);
        } catch (...) {
            // AfterDraw runs even when Draw throws, so each BeforeDraw is paired with an
            // AfterDraw.
            AfterDraw(command);
            throw;
        }
        AfterDraw(command);
    }
}

// ---- TppStreamDevice ---------------------------------------------------------------------

TppStreamDevice::~TppStreamDevice() = default;

void TppStreamDevice::StartJob() {
    TppDevice::StartJob();
    if (!FOutputStream)
        CreateOutputStream();
}

void TppStreamDevice::EndJob() {
    // FReleasing stops a nested EndJob or CancelJob started during the release from releasing
    // again. The base EndJob still runs if the release throws.
    if (!FReleasing) {
        FReleasing = true;
        try {
            ReleaseOutputStream();
        } catch (...) {
            FReleasing = false;
            TppDevice::EndJob();
            throw;
        }
        FReleasing = false;
    }
    TppDevice::EndJob();
}

void TppStreamDevice::CancelJob() {
    if (!FReleasing) {
        FReleasing = true;
        try {
            // Errors from the release are swallowed, so cancelling always reaches the base class.
            ReleaseOutputStream();
        } catch (...) {
        }
        FReleasing = false;
    }
    TppDevice::CancelJob();
}

void TppStreamDevice::WriteBytes(const void* buffer, size_t count) {
    if (count == 0 || !FOutputStream)
        return;
    FOutputStream->Write(buffer, count);
}

void TppStreamDevice::WriteText(const std::string& text) {
    WriteBytes(text.data(), text.size());
}

// ---- TppFileDevice -----------------------------------------------------------------------

TppFileDevice::TppFileDevice() = default;

TppFileDevice::~TppFileDevice() {
    FFile.reset(); // an unfinished file is abandoned
}

void TppFileDevice::SetFileName(const std::string& fileName) {
    if (Busy())
        return;
    FFileName = TppFilePathVariables::Resolve(fileName);
}

void TppFileDevice::CreateOutputStream() {
    // Without AutoOpen, no stream is created and WriteBytes drops everything written.
    if (!AutoOpen)
        return;
    try {
        FFile = std::make_unique<TAtomicFile>(FFileName);
    } catch (const EKorvexError&) {
        throw EPrintError(ppFormatMessage(67, {FFileName}));
    }
    FOutputStream = &FFile->Stream();
    FPagesInFile = 0;
}

void TppFileDevice::FinishFile(bool keep) {
    // The stream pointer is cleared first, since it points into the file object reset below.
    FOutputStream = nullptr;
    if (!FFile)
        return;
    if (keep) {
        try {
            FFile->Commit();
        } catch (const EKorvexError&) {
            FFile.reset();
            throw EPrintError(ppFormatMessage(67, {FFileName}));
        }
    }
    FFile.reset();
}

void TppFileDevice::ReleaseOutputStream() {
    FinishFile(HasSavedPages());
}

void TppFileDevice::ShowProgress(const std::string& text) {
    if (TppCustomCancelDialog* dialog = CancelDialog()) {
        if (dialog->ProgressText() != text)
            dialog->PrintProgress(text);
    }
}

void TppFileDevice::ShowPageProgress(const TppPage& page) {
    if (IsMessagePage())
        return;
    if (PageRequest().FPageSetting == TppPageSettingType::psAll &&
        page.FPassSetting == TppPassSettingType::psTwoPass) {
        ShowProgress(
            ppFormatMessage(28, {IntToStr(page.FAbsolutePageNo), IntToStr(page.FAbsolutePageCount),
                                 page.FDocumentName, FFileName}));
    } else {
        ShowProgress(
            ppFormatMessage(27, {IntToStr(page.FAbsolutePageNo), page.FDocumentName, FFileName}));
    }
}

void TppFileDevice::StartJob() {
    if (!StartPrintJob) {
        TppDevice::StartJob(); // the file of an earlier run stays open
        return;
    }
    FInitialFileName = FFileName;
    FPagesProcessed = 0;
    TppStreamDevice::StartJob();
    ShowProgress(ppLoadStr(2));
}

void TppFileDevice::StartNewFile(TppPage& page) {
    // "<name>_<suffix>.<ext>": the suffix goes in front of the extension.
    const std::string& initial = FInitialFileName;
    const size_t slash = initial.find_last_of('/');
    const size_t dot = initial.find_last_of('.');
    std::string newName;
    // If the name has no dot after its last slash, the suffix is appended. For example,
    // "out.d/report" with suffix "2" gives "out.d/report_2" plus "." and DefaultExt(), unless the
    // suffix has its own dot. Otherwise "out/report.pdf" gives "out/report_2.pdf".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        newName = initial + "_" + page.FFileSuffix;
        if (page.FFileSuffix.find('.') == std::string::npos)
            newName += "." + DefaultExt();
    } else {
        newName = initial.substr(0, dot) + "_" + page.FFileSuffix + initial.substr(dot);
    }
    if (newName == FFileName)
        return;
    // The pages so far keep their file; the break starts the next one.
    if (FFile && FPagesInFile > 0) {
        FinishFile(true);
        FFileName = newName;
        CreateOutputStream();
    } else {
        FFileName = newName;
        FinishFile(false);
        CreateOutputStream();
    }
}

void TppFileDevice::ReceivePage(TppPage& page) {
    if (Cancelled())
        return;
    TppDevice::ReceivePage(page);
    if (!IsRequestedPage())
        return;
    ShowPageProgress(page);
    if (IsMessagePage())
        return;
    if (page.FNewJob && AllowNewFile)
        StartNewFile(page);
    SavePageToFile(page);
    ++FPagesProcessed;
    ++FPagesInFile;
}

void TppFileDevice::EndJob() {
    if (!EndPrintJob) {
        TppDevice::EndJob(); // a later run finishes the file
        return;
    }
    // Read before the stream is released, because the release finishes the file.
    const bool saved = HasSavedPages();
    TppStreamDevice::EndJob();
    // The finished file is opened with the shell only when pages were saved, FOpenFile is set and
    // the file exists.
    if (saved && FOpenFile && FileExists(FFileName))
        ShellExec(FFileName);
    FPagesProcessed = 0;
    FPagesInFile = 0;
}

void TppFileDevice::CancelJob() {
    // A cancelled job never keeps its file: the temporary file is dropped.
    FOutputStream = nullptr;
    FFile.reset();
    FPagesInFile = 0;
    TppDevice::CancelJob();
}

} // namespace korvex
