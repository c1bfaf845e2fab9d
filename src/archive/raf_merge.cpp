#include "archive/raf_merge.h"

#include "archive/archive_device.h"
#include "archive/archive_reader.h"

#include "platform/core/streams.h"

namespace korvex {

void TppRAFMerge::Execute() {
    RenumberPages = true;
    int32_t runningNumber = 1;
    int32_t total = 0;
    for (const std::string& file : SourceFiles) {
        TppArchiveReader counter;
        counter.SetArchiveFileName(file);
        counter.Open(); // a source that cannot be opened stops the merge here
        total += counter.ArchivePageCount();
    }

    TppArchiveReader reader;
    TppArchiveDevice device;
    device.SetPublisher(&reader.Publisher());
    device.SetFileName(DestinationFile);
    device.OnPageReceive = [&](TppDevice&, TppPage& page) {
        if (!RenumberPages) return;
        page.FPageNo = runningNumber;
        page.FPageCount = total;
        for (int i = 0; i < page.GetDrawCommandCount(); ++i) {
            TppDrawCommand* c = page.GetDrawCommandForIndex(i);
            if (c->IsUpdateable()) c->Update();
        }
        ++runningNumber;
    };
    try {
        for (size_t i = 0; i < SourceFiles.size(); ++i) {
            reader.SetArchiveFileName(SourceFiles[i]);
            device.StartPrintJob = i == 0;
            device.EndPrintJob = i + 1 == SourceFiles.size();
            reader.PrintToDevices();
        }
    } catch (...) {
        device.StartPrintJob = device.EndPrintJob = true;
        device.CancelJob();
        device.SetPublisher(nullptr);
        throw;
    }
    device.SetPublisher(nullptr);
    if (DeleteSourceFiles)
        for (const std::string& file : SourceFiles) DeleteFile(file);
}

} // namespace korvex
