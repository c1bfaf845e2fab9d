#pragma once

#include <string>

namespace korvex {

// The text search options of a producer. DefaultString is the text the search edit shows when
// a preview opens; the search bar writes the edit's text back into it afterwards.
class TppTextSearchSettings {
public:
    TppTextSearchSettings();
    void Assign(const TppTextSearchSettings& source) { *this = source; }

    bool CaseSensitive = false;
    std::string DefaultString;
    bool Enabled = true;
    bool ShowAll = false;
    bool SearchFromCurrentPage = false;
    bool WholeWord = false;

    bool Visible() const { return FVisible && Enabled; }
    void SetVisible(bool value) { FVisible = value; }
    // Not stored: shows the bar and searches by itself when the preview shows its first page.
    bool SearchWhenPreview() const { return FSearchWhenPreview; }
    void SetSearchWhenPreview(bool value);
    // Sets DefaultString to the language's default text again.
    void LanguageChanged();

private:
    bool FVisible = false;
    bool FSearchWhenPreview = false;
};

} // namespace korvex
