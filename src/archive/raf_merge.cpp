#include "archive/raf_merge.h"

#include "archive/archive_device.h"
#include "archive/archive_reader.h"

#include "resources/messages.h"

#include "platform/core/errors.h"
#include "platform/core/streams.h"
#include "platform/core/text.h"

#include <filesystem>

namespace korvex {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error) && !error;
}

} // namespace

void TppRAFMerge::Execute() {
    RenumberPages = true;
    int32_t runningNumber = 1;
    int32_t total = 0;
    // A source without pages adds nothing; it must not take part in starting or ending the
    // job, or the pages of the others would be dropped with it.
    std::vector<std::string> sources;
    for (const std::string& file : SourceFiles) {
        TppArchiveReader counter;
        counter.SetArchiveFileName(file);
        counter.Open(); // a source that cannot be opened stops the merge here
        const int32_t pages = counter.ArchivePageCount();
        if (pages <= 0)
            continue;
        total += pages;
        sources.push_back(file);
    }
    if (sources.empty())
        throw EReportError(ppLoadStr(kMsgMergeNoPages));

    TppArchiveReader reader;
    TppArchiveDevice device;
    device.SetPublisher(&reader.Publisher());
    device.SetFileName(DestinationFile);
    int32_t written = 0;
    device.OnPageReceive = [&](TppDevice&, TppPage& page) {
        ++written;
        if (!RenumberPages)
            return;
        page.FPageNo = runningNumber;
        page.FPageCount = total;
        for (int i = 0; i < page.GetDrawCommandCount(); ++i) {
            TppDrawCommand* c = page.GetDrawCommandForIndex(i);
            if (c->IsUpdateable())
                c->Update();
        }
        ++runningNumber;
    };
    try {
        for (size_t i = 0; i < sources.size(); ++i) {
            reader.SetArchiveFileName(sources[i]);
            device.StartPrintJob = i == 0;
            device.EndPrintJob = i + 1 == sources.size();
            reader.PrintToDevices();
        }
    } catch (...) {
        device.StartPrintJob = device.EndPrintJob = true;
        device.CancelJob();
        device.SetPublisher(nullptr);
        throw;
    }
    device.SetPublisher(nullptr);

    // The sources go only once the destination holds every page they gave.
    TppArchiveReader check;
    check.SetArchiveFileName(DestinationFile);
    int32_t stored = 0;
    try {
        stored = check.ArchivePageCount();
    } catch (const EKorvexError&) {
        stored = 0;
    }
    if (written != total || stored != total)
        throw EReportError(ppFormatMessage(kMsgMergeIncomplete,
                                           {DestinationFile, IntToStr(stored), IntToStr(total)}));
    if (DeleteSourceFiles)
        for (const std::string& file : SourceFiles)
            if (!SameFile(file, DestinationFile))
                DeleteFile(file);
}

} // namespace korvex
