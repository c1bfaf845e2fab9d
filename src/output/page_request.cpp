/*
 * Decides, page by page, whether a generated page belongs to a device's request and whether the
 * request is finished once that page arrives. StaticClassInfo lists the streamed fields with their
 * defaults, and the two name tables give the stored spelling of each enum value. IsRequestedPage
 * selects first by the page setting and then filters by the odd or even range. AllPagesReceived
 * uses the same setting to tell when to stop.
 */
#include "output/page_request.h"

#include "model/page.h"

#include "platform/core/text.h"

namespace korvex {

namespace {
// Names are looked up by enum value, so the order must follow TppPageSettingType. psPageRange and
// psNone have names but fall to the default cases below, which select no page and never complete.
constexpr std::string_view kPageSetting[] = {"psAll",       "psPageList",   "psSinglePage",
                                             "psFirstPage", "psLastPage",   "psPageRange",
                                             "psNone",      "psIncremental"};
constexpr std::string_view kPageRange[] = {"prAll", "prOddPages", "prEvenPages"};
} // namespace

const TEnumNames kPageSettingNames{kPageSetting};
const TEnumNames kPageRangeNames{kPageRange};

const TClassInfo& TppPageRequest::StaticClassInfo() {
    static const TClassInfo info(
        "TppPageRequest", &TPersistent::StaticClassInfo(),
        {EnumProp<&TppPageRequest::FPageSetting>("PageSetting", kPageSettingNames, 0),
         IntProp<&TppPageRequest::FPageRequested>("PageRequested", 1),
         IntProp<&TppPageRequest::FPageIncrement>("PageIncrement", 0),
         ObjectProp<&TppPageRequest::FPageList>("PageList"),
         EnumProp<&TppPageRequest::FPageRange>("PageRange", kPageRangeNames, 0),
         IntProp<&TppPageRequest::FDrawCommandClickIndex>("DrawCommandClickIndex", -1),
         StringProp<&TppPageRequest::FExpansionKey>("ExpansionKey", true),
         IntProp<&TppPageRequest::FPreviewPageCount>("PreviewPageCount", 0)});
    return info;
}

void TppPageRequest::Assign(const TppPageRequest& s) {
    FPageSetting = s.FPageSetting;
    FPageRequested = s.FPageRequested;
    FPageIncrement = s.FPageIncrement;
    FPageList.Assign(s.FPageList);
    FPageRange = s.FPageRange;
    FDrawCommandClickIndex = s.FDrawCommandClickIndex;
    FExpansionKey = s.FExpansionKey;
    FPreviewPageCount = s.FPreviewPageCount;
}

bool TppPageRequest::IsRequestedPage(const TppPage& page) {
    bool requested = false;
    switch (FPageSetting) {
    case TppPageSettingType::psAll:
        requested = true;
        break;
    case TppPageSettingType::psPageList: {
        // Entries are compared as exact strings against the page number's text, so an entry
        // carrying extra characters never matches.
        const std::string number = IntToStr(page.FAbsolutePageNo);
        for (const std::string& entry : FPageList.Lines())
            if (entry == number)
                requested = true;
        break;
    }
    case TppPageSettingType::psSinglePage:
        // The request is pulled down only when the last page arrives. With 5 pages and
        // PageRequested 9, page 5 resets it to 5 and is selected.
        if (FPageRequested > page.FAbsolutePageCount && page.FLastPage)
            FPageRequested = page.FAbsolutePageCount;
        // A request below 1 is raised to 1 when page 1 arrives, so page 1 is then selected.
        if (FPageRequested < 1 && page.FAbsolutePageNo == 1)
            FPageRequested = 1;
        requested = page.FAbsolutePageNo == FPageRequested;
        break;
    case TppPageSettingType::psFirstPage:
        requested = page.FFirstPage;
        break;
    case TppPageSettingType::psLastPage:
        requested = page.FLastPage;
        break;
    case TppPageSettingType::psIncremental:
        // Every page up to the bound is selected, earlier pages included. With PageRequested 3 and
        // PageIncrement 4, pages 1 to 6 qualify.
        requested = page.FAbsolutePageNo <= FPageRequested + FPageIncrement - 1;
        break;
    default:
        requested = false;
        break;
    }
    // The range filter runs after the setting, so psAll with prOddPages yields pages 1, 3, 5 and
    // so on.
    if (FPageRange == TppPageRangeType::prOddPages && page.FAbsolutePageNo % 2 == 0)
        return false;
    if (FPageRange == TppPageRangeType::prEvenPages && page.FAbsolutePageNo % 2 != 0)
        return false;
    return requested;
}

bool TppPageRequest::AllPagesReceived(const TppPage& page) const {
    switch (FPageSetting) {
    case TppPageSettingType::psAll:
    case TppPageSettingType::psLastPage:
        return page.FLastPage;
    case TppPageSettingType::psPageList:
        // The list counts as done when the page matches its last line, not when every entry has
        // been seen, so the order of the list matters.
        return !FPageList.Empty() && FPageList.Lines().back() == IntToStr(page.FAbsolutePageNo);
    case TppPageSettingType::psSinglePage:
        return page.FAbsolutePageNo == FPageRequested;
    case TppPageSettingType::psFirstPage:
        return page.FFirstPage;
    case TppPageSettingType::psIncremental:
        // Ends at the report's last page or at the incremental bound, whichever comes first.
        return page.FLastPage || page.FAbsolutePageNo == FPageRequested + FPageIncrement - 1;
    default:
        return false;
    }
}

} // namespace korvex
