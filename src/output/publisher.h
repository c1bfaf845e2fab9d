#pragma once

#include "output/page_request.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace korvex {

class TppDevice;
class TppPage;

// Distributes pages from a producer to the devices attached to it: merges the devices' page
// requests, asks the producer for the pages (OnPageRequest) and hands every page it receives
// to each device that still waits. Optionally keeps copies of final pages to serve later
// requests from. The publisher never owns a device.
class TppPublisher {
public:
    TppPublisher();
    ~TppPublisher();
    TppPublisher(const TppPublisher&) = delete;
    TppPublisher& operator=(const TppPublisher&) = delete;

    void AddDevice(TppDevice* device);
    void RemoveDevice(TppDevice* device);
    int DeviceCount() const { return int(FDevices.size()); }
    TppDevice* GetDevice(int index) const { return FDevices[size_t(index)]; }
    bool OnlyScreenDevicesConnected() const;

    void StartJob();
    void Publish();
    void ReceivePage(TppPage& page);
    void EndJob();
    void CancelJob();
    void Reset();
    void ResetDevices();
    void Clear();

    bool Busy() const { return FBusy; }
    bool ReportCompleted() const { return FReportCompleted; }
    int32_t AbsolutePageCount() const { return FAbsolutePageCount; }
    const TppPageRequest& PageRequest() const { return FPageRequest; }
    bool PageRequestsGranted() const { return FPageRequestsGranted; }

    bool CachePages() const { return FCachePages; }
    void SetCachePages(bool cache);
    TppPage* GetPageFromCache(int32_t absolutePageNo) const;
    int PageCount() const { return int(FPageCache.size()); }
    TppPage* GetPage(int index) const;
    bool PagesEqual(const TppPublisher& other) const;

    std::string GetPrintMessage() const;
    void SetPrintMessage(const std::string& text);

    // Raised to obtain pages; the producer sends them back with ReceivePage.
    std::function<void(TppPublisher&, TppPageRequest&)> OnPageRequest;

private:
    void MergeRequest(const TppPageRequest& request);
    bool ServeFromCache();
    void SendToDevices(TppPage& page);

    std::vector<TppDevice*> FDevices;
    std::map<std::string, std::vector<TppDevice*>> FStacks;
    TppPageRequest FPageRequest;
    bool FFirstPageRequest = true;
    bool FRequestingPages = false;
    bool FGeneratingPages = false;
    bool FPageRequestsGranted = false;
    bool FReportCompleted = false;
    int32_t FAbsolutePageCount = 0;
    bool FCachePages = false;
    std::map<int32_t, std::unique_ptr<TppPage>> FPageCache;
    bool FReadingCache = false;
    bool FBusy = false;
    mutable std::recursive_mutex FLock;
};

} // namespace korvex
