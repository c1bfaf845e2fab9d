#pragma once

// The report objects that script functions receive as arguments. The report engine that owns
// them is not part of this program; these interfaces name only what the functions use, so that
// any engine (or a test) can hand its objects to them. The caller owns every object.

#include "script/script_host.h"

#include <cstdint>
#include <string>
#include <vector>

namespace korvex {

// A string list (TStrings, TStringList).
class TScriptStrings : public TScriptObject {
public:
    std::vector<std::string> Items;
};

// A font (TFont): name, size in points, style and colour (0x00BBGGRR).
class TScriptFont : public TScriptObject {
public:
    std::string Name;
    int32_t Size = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    int32_t Color = 0;
};

// An object on a band; Font() is nullptr for objects without text.
class IReportComponent {
public:
    virtual ~IReportComponent() = default;
    virtual TScriptFont* Font() = 0;
};

class IReportBand {
public:
    virtual ~IReportBand() = default;
    virtual int ObjectCount() const = 0;
    virtual IReportComponent& Objects(int index) = 0;
};

// A report (TppReport) with its bands and the reports of its subreport components.
class IScriptReport : public TScriptObject {
public:
    virtual int BandCount() const = 0;
    virtual IReportBand& Bands(int index) = 0;
    virtual int SubReportCount() const = 0;
    virtual IScriptReport& SubReports(int index) = 0;
};

// The result matrix of a crosstab. Column and row numbers count from 0.
class ICrosstabMatrix {
public:
    virtual ~ICrosstabMatrix() = default;
    virtual int32_t ColumnCount() const = 0;
    virtual int32_t RowCount() const = 0;
    // Deletes the columns (rows) first to last, both included.
    virtual void DeleteColumns(int32_t first, int32_t last) = 0;
    virtual void DeleteRows(int32_t first, int32_t last) = 0;
};

class IScriptCrosstab : public TScriptObject {
public:
    virtual ICrosstabMatrix& Matrix() = 0;
};

// A data pipeline (TppDataPipeline).
class IScriptDataPipeline : public TScriptObject {
public:
    virtual void Next() = 0;
};

// A rich text component (TppCustomRichText) as far as its selection goes.
class IScriptRichText : public TScriptObject {
public:
    virtual TScriptFont& Font() = 0;
    virtual void SelectAll() = 0;
    // The selected text without formatting.
    virtual std::string SelectedText() const = 0;
    // Sets the character attributes of the selection.
    virtual void SetSelectionAttributes(const TScriptFont& font) = 0;
    // Replaces the selection with plain text.
    virtual void ReplaceSelection(const std::string& text) = 0;
};

} // namespace korvex
