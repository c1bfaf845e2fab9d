/*
 * Implements the script functions that change report objects: the font name and size of every band
 * object in a report and its subreports, deleting crosstab columns or rows, skipping a pipeline
 * record and clearing rich text formatting. Each one casts its first argument with ObjectParam and
 * does nothing when that argument is absent or of another class. ForEachFont walks a report's
 * bands and then its subreports recursively, and serves both font functions.
 */
#include "script/param_access.h"
#include "script/script_functions.h"
#include "script/script_objects.h"

namespace korvex {

namespace {

// Reports nest through subreports; a report engine never nests them this deep, so a deeper
// chain is a cycle or damage and is refused rather than followed without end.
constexpr int kMaxSubReportDepth = 64;

template <class Action> void ForEachFont(IScriptReport& report, Action&& action, int depth = 0) {
    // The check runs on entry, so depth 64 is still walked: the top report plus 64 levels of
    // subreports. A 65th level raises.
    if (depth > kMaxSubReportDepth)
        throw EScriptError("Unterberichte sind zu tief verschachtelt.");
    for (int b = 0; b < report.BandCount(); ++b) {
        IReportBand& band = report.Bands(b);
        for (int o = 0; o < band.ObjectCount(); ++o)
            if (TScriptFont* font = band.Objects(o).Font())
                action(*font);
    }
    for (int s = 0; s < report.SubReportCount(); ++s)
        ForEachFont(report.SubReports(s), action, depth + 1);
}

// The clamping both crosstab functions apply, with m = count - 3.
void ClampRange(int32_t count, int32_t& first, int32_t& last) {
    // int64_t keeps count - 3 from overflowing near INT32_MIN. Example: count 10 gives m = 7, so
    // first 0 becomes 1, last 0 or 9 becomes 7, and last 5 stays. A negative last is left as it
    // is.
    const int64_t m = int64_t(count) - 3;
    if (first <= 0 || first > m)
        first = 1;
    if (last == 0 || last > m)
        last = int32_t(m < INT32_MIN ? INT32_MIN : m);
}

} // namespace

void TSetNewFontFunction::ExecuteFunction(TraParamList& params) const {
    auto* report = ObjectParam<IScriptReport>(params, 0);
    const std::string name = StringParam(params, 1);
    if (report)
        ForEachFont(*report, [&](TScriptFont& font) { font.Name = name; });
}

void TSetNewFontSizeFunction::ExecuteFunction(TraParamList& params) const {
    auto* report = ObjectParam<IScriptReport>(params, 0);
    const int32_t increment = IntegerParam(params, 1);
    if (report)
        ForEachFont(*report, [&](TScriptFont& font) {
            int32_t size = 0;
            // A sum outside int32_t raises EIntOverflow. Fonts changed before that point keep
            // their new sizes.
            if (__builtin_add_overflow(font.Size, increment, &size))
                throw EIntOverflow();
            font.Size = size;
        });
}

void TCrosstabSpaltenLoeschenfunction::ExecuteFunction(TraParamList& params) const {
    auto* crosstab = ObjectParam<IScriptCrosstab>(params, 0);
    if (!crosstab)
        return;
    int32_t first = IntegerParam(params, 1), last = IntegerParam(params, 2);
    // The column count gives the upper bound for the clamp.
    ClampRange(crosstab->Matrix().ColumnCount(), first, last);
    crosstab->Matrix().DeleteColumns(first, last);
}

void TCrosstabZeilenLoeschenfunction::ExecuteFunction(TraParamList& params) const {
    auto* crosstab = ObjectParam<IScriptCrosstab>(params, 0);
    if (!crosstab)
        return;
    int32_t first = IntegerParam(params, 1), last = IntegerParam(params, 2);
    // Rows use the same clamping, based on the row count.
    ClampRange(crosstab->Matrix().RowCount(), first, last);
    crosstab->Matrix().DeleteRows(first, last);
}

void TSkipRecordFunction::ExecuteFunction(TraParamList& params) const {
    // Moves the pipeline on by one record; a missing pipeline does nothing.
    if (auto* pipeline = ObjectParam<IScriptDataPipeline>(params, 0))
        pipeline->Next();
}

void TRtfFormatTextFunction::ExecuteFunction(TraParamList& params) const {
    auto* text = ObjectParam<IScriptRichText>(params, 0);
    if (!text)
        return;
    // The component keeps whatever it had when anything here fails.
    try {
        // Replacing the whole selection with its own plain text, after setting the selection's
        // attributes to the component's font, leaves one uniform format. Any exception is
        // swallowed.
        text->SelectAll();
        const std::string plain = text->SelectedText();
        text->SetSelectionAttributes(text->Font());
        text->ReplaceSelection(plain);
    } catch (const std::exception&) {
    }
}

} // namespace korvex
