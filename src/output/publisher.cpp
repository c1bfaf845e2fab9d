/*
 * Each job runs in a fixed order. StartJob opens the active devices. Publish merges the requests
 * of the waiting devices into FPageRequest and serves it from the page cache or passes it to
 * OnPageRequest, whose pages return through ReceivePage. EndJob or CancelJob then closes the
 * devices. Stackable devices that share a stack name are kept in FStacks, with only the newest of
 * each stack listed in FDevices, so only that one receives pages. FLock, a recursive mutex, guards
 * the device lists and the cache. FReadingCache marks pages being replayed from the cache so they
 * are not stored a second time.
 */
#include "output/publisher.h"

#include "output/device.h"
#include "output/forms.h"

#include "model/page.h"

#include "platform/core/errors.h"
#include "platform/core/text.h"

#include <algorithm>

namespace korvex {

TppPublisher::TppPublisher() = default;

// The publisher does not delete devices; it only clears their back pointers, so no listed or
// stacked device is left pointing at the freed publisher.
TppPublisher::~TppPublisher() {
    for (TppDevice* d : FDevices)
        d->FPublisher = nullptr;
    for (auto& [name, stack] : FStacks)
        for (TppDevice* d : stack)
            d->FPublisher = nullptr;
}

void TppPublisher::AddDevice(TppDevice* device) {
    std::lock_guard lock(FLock);
    // A null device and a device already listed or stacked anywhere are ignored, so adding twice
    // never duplicates an entry.
    if (!device)
        return;
    if (std::find(FDevices.begin(), FDevices.end(), device) != FDevices.end())
        return;
    for (auto& [name, stack] : FStacks)
        if (std::find(stack.begin(), stack.end(), device) != stack.end())
            return;
    // A stackable device goes to the front of its named stack and takes the old front's place in
    // FDevices. Example: stack [A] with A listed; adding B gives stack [B, A], A leaves FDevices
    // and B joins it.
    if (device->Stackable()) {
        std::vector<TppDevice*>& stack = FStacks[device->StackName()];
        if (!stack.empty())
            std::erase(FDevices, stack.front()); // the previous front rests
        stack.insert(stack.begin(), device);
    }
    // New devices are appended, so they get each page after the devices added before them.
    FDevices.push_back(device);
    device->FPublisher = this;
}

void TppPublisher::RemoveDevice(TppDevice* device) {
    std::lock_guard lock(FLock);
    std::erase(FDevices, device);
    for (auto& [name, stack] : FStacks) {
        auto it = std::find(stack.begin(), stack.end(), device);
        if (it == stack.end())
            continue;
        // Only the removal of the front revives the next device. Example: stack [B, A] with B
        // listed; removing B leaves [A] and puts A back into FDevices unless it is already there.
        const bool wasFront = it == stack.begin();
        stack.erase(it);
        // The next device of the stack becomes active again.
        if (wasFront && !stack.empty() &&
            std::find(FDevices.begin(), FDevices.end(), stack.front()) == FDevices.end())
            FDevices.push_back(stack.front());
    }
    // The back pointer is cleared only when it points at this publisher, so a device already
    // attached elsewhere keeps its link.
    if (device->FPublisher == this)
        device->FPublisher = nullptr;
}

bool TppPublisher::OnlyScreenDevicesConnected() const {
    for (TppDevice* d : FDevices)
        if (!d->IsScreenDevice())
            return false;
    // An empty device list gives false, so the result is true only for at least one device, all of
    // them screen devices.
    return !FDevices.empty();
}

void TppPublisher::StartJob() {
    FBusy = true;
    // The loop runs over a copy of the list, so a device that adds or removes devices while
    // starting does not upset the iteration; the other device loops do the same.
    for (TppDevice* d : std::vector<TppDevice*>(FDevices))
        if (d->Active())
            d->StartJob();
}

void TppPublisher::MergeRequest(const TppPageRequest& request) {
    using enum TppPageSettingType;
    // The first request of a Publish is taken whole; the following ones only widen it.
    if (FFirstPageRequest) {
        FPageRequest.Assign(request);
        FFirstPageRequest = false;
        return;
    }
    if (FPageRequest.FPageSetting == psAll)
        return;
    if (FPageRequest.FPageSetting == psNone) {
        FPageRequest.Assign(request);
        return;
    }
    const TppPageSettingType later = request.FPageSetting;
    if (later == psNone)
        return;
    // Single and first-page requests combine into a page list. Example: merged single page 3,
    // later single page 5 gives the list "3","5"; a further first-page request then appends "1"
    // unless it is listed already.
    if (later == psSinglePage || later == psFirstPage) {
        const int32_t laterPage = later == psFirstPage ? 1 : request.FPageRequested;
        const TppPageSettingType merged = FPageRequest.FPageSetting;
        if ((merged == psSinglePage && FPageRequest.FPageRequested != laterPage) ||
            (merged == psFirstPage && laterPage != 1)) {
            const int32_t mergedPage = merged == psFirstPage ? 1 : FPageRequest.FPageRequested;
            FPageRequest.FPageSetting = psPageList;
            FPageRequest.FPageList.Clear();
            FPageRequest.FPageList.Add(IntToStr(mergedPage));
            FPageRequest.FPageList.Add(IntToStr(laterPage));
        } else if (merged == psPageList) {
            const std::string number = IntToStr(laterPage);
            auto& lines = FPageRequest.FPageList.Lines();
            if (std::find(lines.begin(), lines.end(), number) == lines.end())
                lines.push_back(number);
        }
        return;
    }
    // Any other later setting (all, last, incremental or a page list) widens the merge to every
    // page, starting at page 1 with no increment.
    FPageRequest.FPageSetting = psAll;
    FPageRequest.FPageRequested = 1;
    FPageRequest.FPageIncrement = 0;
}

void TppPublisher::Publish() {
    FRequestingPages = true;
    FFirstPageRequest = true;
    FPageRequestsGranted = false;
    // Each active device that waits for a page builds its own request in DoOnPageRequest before it
    // is merged.
    for (TppDevice* d : std::vector<TppDevice*>(FDevices)) {
        if (!d->Active() || !d->WaitingForPage())
            continue;
        d->DoOnPageRequest();
        MergeRequest(d->PageRequest());
    }
    FRequestingPages = false;
    FGeneratingPages = true;
    try {
        // The cache is tried first; the producer is asked only when nothing was requested is false
        // and the cache could not cover the whole request.
        if (FPageRequest.FPageSetting != TppPageSettingType::psNone && !ServeFromCache() &&
            OnPageRequest)
            OnPageRequest(*this, FPageRequest);
    } catch (...) {
        // The generating flag is cleared before the exception is rethrown, so a failed page
        // request does not leave it set.
        FGeneratingPages = false;
        throw;
    }
    FGeneratingPages = false;
}

void TppPublisher::SendToDevices(TppPage& page) {
    for (TppDevice* d : std::vector<TppDevice*>(FDevices))
        if (d->Active() && d->WaitingForPage() && !d->Cancelled()) {
            d->ReceivePage(page);
            if (TppCustomCancelDialog* dialog = d->CancelDialog())
                dialog->PageProgress(page.FAbsolutePageNo, page.FAbsolutePageCount);
        }
    // FPageRequestsGranted is set once the received page completes the merged request.
    if (FPageRequest.AllPagesReceived(page))
        FPageRequestsGranted = true;
    // Only the first last page fixes the total. Example: a last page numbered 12 sets
    // FAbsolutePageCount to 12, and it stays so until Clear.
    if (page.FLastPage && !FReportCompleted) {
        FReportCompleted = true;
        FAbsolutePageCount = page.FAbsolutePageNo;
    }
}

void TppPublisher::ReceivePage(TppPage& page) {
    std::lock_guard lock(FLock);
    // Only final, non-calculation pages are copied, and never while the cache itself is being
    // replayed; a page with a number already cached replaces the older copy.
    if (FCachePages && page.FFinal && !page.FCalculation && !FReadingCache) {
        auto copy = std::make_unique<TppPage>();
        copy->Assign(page);
        FPageCache[page.FAbsolutePageNo] = std::move(copy);
        // Copies cached under a smaller total take the new one. Example: pages 1–3 cached with
        // total 3, then page 4 arrives with total 5: pages 1–3 get total 5, and their page count
        // rises when they share page 4's control group break.
        if (FPageCache.size() > 1) {
            for (auto& [number, cached] : FPageCache) {
                if (cached->FAbsolutePageCount >= page.FAbsolutePageCount)
                    continue;
                cached->FAbsolutePageCount = page.FAbsolutePageCount;
                if (cached->FControlGroupBreakNo == page.FControlGroupBreakNo &&
                    cached->FPageCount < page.FPageCount)
                    cached->FPageCount = page.FPageCount;
                cached->Update([](TppDrawCommand&) {});
            }
        }
    }
    SendToDevices(page);
}

// Returns true only when the whole merged request was sent from the cache; on false the producer
// is asked, with page lists and incremental requests narrowed to what is still missing.
bool TppPublisher::ServeFromCache() {
    using enum TppPageSettingType;
    if (!FCachePages || FPageCache.empty())
        return false;
    FReadingCache = true;
    // The guard clears FReadingCache on every return and on an exception.
    struct Done {
        bool& Flag;
        ~Done() { Flag = false; }
    } done{FReadingCache};
    auto send = [&](int32_t number) {
        TppPage* page = GetPageFromCache(number);
        if (page)
            SendToDevices(*page);
        return page != nullptr;
    };
    switch (FPageRequest.FPageSetting) {
    case psAll: {
        // The total is read from the first cached page; all pages are served only once the report
        // has completed and the cache holds exactly that many.
        const int32_t count = FPageCache.begin()->second->FAbsolutePageCount;
        if (!FReportCompleted || int32_t(FPageCache.size()) != count)
            return false;
        for (auto& [number, page] : FPageCache)
            SendToDevices(*page);
        return true;
    }
    case psPageList: {
        bool all = true;
        auto& lines = FPageRequest.FPageList.Lines();
        // Pages sent are removed from the list. Example: list "2","7" with only page 2 cached
        // sends page 2, leaves "7" and returns false. An unparseable entry reads as page 0.
        for (auto it = lines.begin(); it != lines.end();) {
            if (send(int32_t(StrToIntDef(*it, 0)))) {
                it = lines.erase(it);
            } else {
                all = false;
                ++it;
            }
        }
        return all;
    }
    case psSinglePage:
        return send(FPageRequest.FPageRequested);
    case psFirstPage:
        return send(1);
    case psLastPage:
        // The last page's number is known only after the report has completed.
        return FReportCompleted && send(FAbsolutePageCount);
    case psIncremental: {
        // Example: requested 4 with increment 3 covers pages 4–6; with pages 4 and 5 cached both
        // are sent, the request moves to page 6 and false is returned. A cached last page ends the
        // run early with true.
        const int32_t first = FPageRequest.FPageRequested;
        const int32_t last = first + FPageRequest.FPageIncrement - 1;
        int32_t number = first;
        bool containedLast = false;
        for (; number <= last; ++number) {
            TppPage* page = GetPageFromCache(number);
            if (!page)
                break;
            containedLast = containedLast || page->FLastPage;
            SendToDevices(*page);
            if (page->FLastPage)
                break;
        }
        if (number > last || containedLast)
            return true;
        FPageRequest.FPageRequested = number; // continue at the first missing page
        return false;
    }
    default:
        return false;
    }
}

void TppPublisher::EndJob() {
    for (TppDevice* d : std::vector<TppDevice*>(FDevices))
        if (d->Active())
            d->EndJob();
    FBusy = false;
    // Unlike CancelJob, EndJob also resets the merged request to its default.
    FPageRequest.Assign(TppPageRequest());
}

void TppPublisher::CancelJob() {
    for (TppDevice* d : std::vector<TppDevice*>(FDevices))
        if (d->Active())
            d->CancelJob();
    FBusy = false;
}

void TppPublisher::Reset() {
    // Reset drops the cached pages and completion state as well as the request.
    Clear();
    FPageRequest.Assign(TppPageRequest());
    FPageRequestsGranted = false;
}

void TppPublisher::ResetDevices() {
    for (TppDevice* d : std::vector<TppDevice*>(FDevices))
        if (d->Active())
            d->Reset();
}

void TppPublisher::Clear() {
    std::lock_guard lock(FLock);
    FReportCompleted = false;
    FAbsolutePageCount = 0;
    FPageCache.clear();
}

// Turning caching off discards every cached page.
void TppPublisher::SetCachePages(bool cache) {
    FCachePages = cache;
    if (!cache)
        Clear();
}

TppPage* TppPublisher::GetPageFromCache(int32_t absolutePageNo) const {
    std::lock_guard lock(FLock);
    auto it = FPageCache.find(absolutePageNo);
    return it == FPageCache.end() ? nullptr : it->second.get();
}

// The index counts positions in ascending page-number order, not page numbers; an index out of
// range gives null.
TppPage* TppPublisher::GetPage(int index) const {
    std::lock_guard lock(FLock);
    if (index < 0 || index >= int(FPageCache.size()))
        return nullptr;
    return std::next(FPageCache.begin(), index)->second.get();
}

bool TppPublisher::PagesEqual(const TppPublisher& other) const {
    // Both publishers must cache pages; they are equal when their cached page counts match and the
    // pages match pair by pair in page order.
    if (!FCachePages || !other.FCachePages)
        throw EPrintError("TppPublisher.PagesEqual: Cache pages must be set to true.");
    if (PageCount() != other.PageCount())
        return false;
    for (int i = 0; i < PageCount(); ++i)
        if (!GetPage(i)->EqualTo(*other.GetPage(i)))
            return false;
    return true;
}

std::string TppPublisher::GetPrintMessage() const {
    // Returns the status of the first device that has one, or an empty string; SetPrintMessage
    // below reaches only listed devices, not the inactive members of a stack.
    for (TppDevice* d : FDevices)
        if (!d->Status().empty())
            return d->Status();
    return {};
}

void TppPublisher::SetPrintMessage(const std::string& text) {
    for (TppDevice* d : FDevices)
        d->SetStatus(text);
}

} // namespace korvex
