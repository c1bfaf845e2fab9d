#pragma once

#include "stream/persistent.h"
#include "stream/strings.h"

#include <cstdint>
#include <string>

namespace korvex {

class TppPage;

enum class TppPageSettingType {
    psAll,
    psPageList,
    psSinglePage,
    psFirstPage,
    psLastPage,
    psPageRange,
    psNone,
    psIncremental
};
enum class TppPageRangeType { prAll, prOddPages, prEvenPages };

extern const TEnumNames kPageSettingNames;
extern const TEnumNames kPageRangeNames;

// Which pages a device wants.
class TppPageRequest final : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void Assign(const TppPageRequest& source);
    // Whether a page belongs to the request (psSinglePage may lower PageRequested to the last
    // page's number on the way).
    bool IsRequestedPage(const TppPage& page);
    // Whether the request is complete with this page.
    bool AllPagesReceived(const TppPage& page) const;

    TppPageSettingType FPageSetting = TppPageSettingType::psAll;
    int32_t FPageRequested = 1;
    int32_t FPageIncrement = 0;
    TStringList FPageList;
    TppPageRangeType FPageRange = TppPageRangeType::prAll;
    int32_t FDrawCommandClickIndex = -1;
    std::string FExpansionKey;
    int32_t FPreviewPageCount = 0;
};

} // namespace korvex
