#pragma once

#include "model/graphics.h"
#include "model/relative.h"

#include "stream/variant.h"

#include "platform/core/geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Declares the class information and the factory every streamable class needs.
#define KORVEX_PERSISTENT(Class)                                                                   \
public:                                                                                            \
    static const ::korvex::TClassInfo& StaticClassInfo();                                          \
    const ::korvex::TClassInfo& ClassInfo() const override {                                       \
        return StaticClassInfo();                                                                  \
    }

#define KORVEX_DRAW_COMMAND(Class)                                                                 \
    KORVEX_PERSISTENT(Class)                                                                       \
    std::unique_ptr<::korvex::TppDrawCommand> NewInstance() const override {                       \
        return std::make_unique<Class>();                                                          \
    }

namespace korvex {

class TppPage;

enum class TppBandType {
    btHeader,
    btTitle,
    btColumnHeader,
    btGroupHeader,
    btDetail,
    btGroupFooter,
    btColumnFooter,
    btSummary,
    btFooter,
    btPageSummary,
    btPageStyle,
    btNotKnown
};

enum class TppDataType {
    dtBoolean,
    dtDate,
    dtTime,
    dtDateTime,
    dtInteger,
    dtSingle,
    dtDouble,
    dtExtended,
    dtCurrency,
    dtChar,
    dtString,
    dtLargeInt,
    dtVariant,
    dtLongint,
    dtBLOB,
    dtMemo,
    dtGraphic,
    dtNotKnown,
    dtGUID
};

enum class TppAlignHorizontalType { ahLeft, ahCenter, ahRight };
enum class TppAlignVerticalType { avTop, avCenter, avBottom };
// The text alignment of the component library: left, right, centred.
enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

extern const TEnumNames kBandTypeNames;
extern const TEnumNames kDataTypeNames;
extern const TEnumNames kAlignHorizontalNames;
extern const TEnumNames kAlignVerticalNames;
extern const TEnumNames kAlignmentNames;

// One positioned drawing primitive of a page, in microns from the page's top-left corner.
// Draw commands are the children of their page and are owned by it.
class TppDrawCommand : public TppRelative {
    KORVEX_PERSISTENT(TppDrawCommand)
public:
    using TClickHandler = std::function<void(TppDrawCommand&)>;

    TppDrawCommand();

    virtual std::unique_ptr<TppDrawCommand> NewInstance() const = 0;
    // A new command of the same class with this command's values.
    std::unique_ptr<TppDrawCommand> Clone() const;

    virtual void Assign(const TppDrawCommand& source);
    virtual bool EqualTo(const TppDrawCommand& other) const;
    virtual Variant GetValue() const { return FValue; }
    void DoOnClick();
    // An enhanced metafile of the command, for commands that draw themselves; empty for none.
    virtual std::vector<uint8_t> AsMetaFile() const { return {}; }
    virtual bool IsUpdateable() const { return false; }
    virtual bool Update() { return false; }
    virtual bool HyperlinkPresent() const { return false; }
    virtual std::string GetHyperLink() const { return {}; }
    virtual std::string GetHyperLinkHint() const { return {}; }

    void DefineProperties(TFiler& filer) override;

    // The page this command is on, or null.
    TppPage* Page() const;
    // The page's resolution, or 96 without a page.
    int32_t CurrentPPI() const;
    // The save-order key of the text export.
    std::string GetOrder() const;

    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
        FLeft = left;
        FTop = top;
        FWidth = width;
        FHeight = height;
    }
    bool Clickable() const { return FClickable; }
    void SetClickable(bool clickable) { FClickable = clickable; }
    const TClickHandler& OnClick() const { return FOnClick; }
    void SetOnClick(TClickHandler handler) { FOnClick = std::move(handler); }
    TppBorder& Border() { return FBorder; }
    const TppBorder& Border() const { return FBorder; }

    // Streamed
    TppBandType FBandType = TppBandType::btNotKnown;
    TppBorder FBorder;
    bool FClickable = false;
    TppDataType FDataType = TppDataType::dtString;
    std::string FDisplayFormat;
    std::string FExpansionKey;
    int32_t FLeft = 0, FHeight = 0, FTop = 0, FWidth = 0;
    Variant FValue;

    // Not streamed here
    TRect FDrawRect; // device units, set by renderers
    TRect FClipRect;
    bool FRedrawPage = false;
    TClickHandler FOnClick;
    const void* FComponent = nullptr; // the report component that produced it; not owned
    const void* FBand = nullptr;
    bool FBandSave = false;
    int32_t FBandSaveNo = 0;
    int64_t FReportSaveNo = 0;
    int32_t FRowSaveNo = 0, FColumnSaveNo = 0;
    bool FComponentSave = false;
    int32_t FComponentSaveNo = 0, FSaveLength = 0;
};

// The save-order properties (BandSave ... SaveLength) that text and rich text commands stream.
std::vector<TPropInfo> SaveOrderProperties();

} // namespace korvex
