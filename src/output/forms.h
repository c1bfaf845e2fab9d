#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korvex {

class TppProducer;

// The dialogs a producer shows are roles that the front ends fill: the desktop program
// registers windows, the command line a progress line on stderr. A producer without a
// registered progress dialog simply runs the job.

// The progress dialog of a running job.
class TppCustomCancelDialog {
public:
    virtual ~TppCustomCancelDialog() = default;
    // Shows the dialog modally and runs shown() once it is up; returns when shown() returns
    // (a dialog closes itself then) or when the dialog was closed.
    virtual void ShowModal(const std::function<void()>& shown) = 0;
    virtual void PrintProgress(const std::string& text) = 0;
    virtual std::string ProgressText() const = 0;
    virtual void SetAllowCancel(bool allow) {}
    virtual void Close() {}
    // The page a device has just output, with the job's page count (0 while not known).
    virtual void PageProgress(int32_t page, int32_t pageCount) {}
    // The file of a batch run that the job belongs to (from 1) and the number of its files.
    virtual void SetRunFile(size_t file, size_t fileCount) {}

    std::function<void()> OnCancel; // the user asked to cancel
    std::function<void()> OnClose;
};

// The preview window: shows the producer's pages and returns when it is closed.
class TppCustomPreviewer {
public:
    virtual ~TppCustomPreviewer() = default;
    virtual void SetReport(TppProducer* producer) = 0;
    // Shows the window modally; firstActivation runs once it is up (it starts the job).
    virtual void ShowModal(const std::function<void()>& firstActivation) = 0;
    std::function<void()> OnClose;
    std::function<void()> OnCancel;
};

// The print dialog: printer, pages, copies. Returns false when the user cancelled.
class TppCustomPrintDialog {
public:
    virtual ~TppCustomPrintDialog() = default;
    virtual bool ShowModal(TppProducer& producer) = 0;
};

// Process-wide table from a dialog role to the factory that fills it. Registering a role
// again replaces the previous factory; a role without a factory gives none.
class TppFormRegistry {
public:
    using TCancelDialogFactory = std::function<std::unique_ptr<TppCustomCancelDialog>()>;
    using TPreviewerFactory = std::function<std::unique_ptr<TppCustomPreviewer>()>;
    using TPrintDialogFactory = std::function<std::unique_ptr<TppCustomPrintDialog>()>;

    static TppFormRegistry& Instance();

    void RegisterCancelDialog(TCancelDialogFactory factory) { FCancelDialog = std::move(factory); }
    void RegisterPreviewer(TPreviewerFactory factory) { FPreviewer = std::move(factory); }
    void RegisterPrintDialog(TPrintDialogFactory factory) { FPrintDialog = std::move(factory); }

    std::unique_ptr<TppCustomCancelDialog> CreateCancelDialog() const;
    std::unique_ptr<TppCustomPreviewer> CreatePreviewer() const;
    std::unique_ptr<TppCustomPrintDialog> CreatePrintDialog() const;

private:
    TCancelDialogFactory FCancelDialog;
    TPreviewerFactory FPreviewer;
    TPrintDialogFactory FPrintDialog;
};

} // namespace korvex
