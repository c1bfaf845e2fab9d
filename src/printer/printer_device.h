#pragma once

#include "printer/printer.h"

#include "render/graphics_device.h"

#include "output/producer.h"

#include <functional>
#include <memory>

namespace korvex {

enum class TppDeviceStateType {
    dsBeforeStartJob,
    dsAfterStartJob,
    dsBeforeEndJob,
    dsAfterEndJob,
    dsBeforeStartPage,
    dsAfterStartPage,
    dsBeforeEndPage,
    dsAfterEndPage,
    dsBeforeDrawCommand,
    dsAfterDrawCommand
};

// The device behind the device type "Printer": draws each received page straight onto its
// printer's canvas, after applying the page's own setup to the printer, so pages of one job
// may differ in paper and orientation. It makes copies and collated passes itself (the
// printer is told to make copies only when the setup delegates them and does not collate).
//
// A job that ends normally is closed and handed to the spooler; a cancelled or failed job is
// cancelled on the spooler, so no partial report is printed.
class TppPrinterDevice final : public TppGraphicsDevice, public TppPrinterSetupTarget {
public:
    TppPrinterDevice();
    ~TppPrinterDevice() override;

    std::string DeviceName() const override { return "Printer"; }

    TppPrinter& Printer() { return *FPrinter; }
    void SetPrinterSetup(const TppPrinterSetup& setup) override;

    int32_t CurrentCopy() const { return FCurrentCopy; }
    TppDrawCommand* CurrentDrawCommand() const { return FCurrentDrawCommand; }
    TppPage* CurrentPage() const { return FCurrentPage; }
    TPoint Offset() const { return FOffset; }
    // A command drawn on every page after the page's own commands; owned.
    void SetWaterMark(std::unique_ptr<TppDrawCommand> command) { FWaterMark = std::move(command); }
    const TppDrawCommand* WaterMark() const { return FWaterMark.get(); }
    // Whether this device opens and closes the spool document; false lets several reports
    // share one document opened and closed by the caller.
    bool StartPrintJob = true;
    bool EndPrintJob = true;

    void StartJob() override;
    void EndJob() override;
    void CancelJob() override;
    void ReceivePage(TppPage& page) override;
    void BeforeDraw(TppDrawCommand& command) override;
    void AfterDraw(TppDrawCommand& command) override;
    void ScaleVertices(TppDrawCommand& command) override;

    std::function<void(TppPrinterDevice&, TppPage&)> OnStartPage;
    std::function<void(TppPrinterDevice&, TppPage&)> OnEndPage;
    // Each state change, in order; the producer's listeners hang here.
    std::function<void(TppPrinterDevice&, TppDeviceStateType)> OnStateChange;

protected:
    std::unique_ptr<TppGraphicsContext> CreateGraphicsContext() override;
    void PreparePage(TppPage& page) override;

private:
    void State(TppDeviceStateType state);
    void StartPrinterPage(TppPage& page);
    void EndPrinterPage(TppPage& page);
    void ShowPrintProgress(const TppPage& page);
    void ShowText(const std::string& text);

    std::unique_ptr<TppPrinter> FPrinter;
    int32_t FCollatedCopies = 1;
    int32_t FCurrentCopy = 0;
    bool FFirstCopy = true;
    TppDrawCommand* FCurrentDrawCommand = nullptr;
    TppPage* FCurrentPage = nullptr;
    int32_t FReceivedPageNo = 0;
    bool FFirstPage = true;
    TPoint FOffset;
    std::unique_ptr<TppDrawCommand> FWaterMark;
};

} // namespace korvex
