#pragma once

#include "preview/search/text_search_results.h"
#include "preview/search/text_search_toolbox.h"

#include "stream/idents.h"
#include "stream/type_info.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvex {

class Canvas;
class TppDrawCommand;

inline constexpr TColor clHighlightText = clSystemColor | 14;

// Where marks are drawn: a screen canvas of the viewer's resolution and zoom, and the matching
// options the hits were found with.
struct TppTextSearchMarkContext {
    Canvas* ScratchCanvas = nullptr;
    int32_t PixelsPerInch = 96;
    double Scale = 1.0;
    TppWholeWord WholeWord = TppWholeWord::wwOff;
    TppCaseSensitive CaseSensitive = TppCaseSensitive::csOff;
};

// Marks one hit of one kind of draw command.
class TppTextSearchDrawCommandHighlighter {
public:
    virtual ~TppTextSearchDrawCommandHighlighter() = default;
    // A new command that covers the hit on the page, or null when the command itself was
    // changed (or the hit is no longer in it).
    virtual std::unique_ptr<TppDrawCommand> CreateHighlight(TppDrawCommand& drawCommand,
                                                            TppTextSearchOccurrence& occurrence,
                                                            const TppTextSearchMarkContext& context,
                                                            const std::string& searchText);
    // Undoes what CreateHighlight changed in the command itself.
    virtual void EraseHighlight(TppDrawCommand& drawCommand, TppTextSearchOccurrence& occurrence,
                                const TppTextSearchMarkContext& context,
                                const std::string& searchText) {}

    TColor BackgroundColor = clHighlight;
    TColor TextColor = clHighlightText;
    bool Transparent = false;
};

// Text commands: the mark is a text command of the hit's characters in the selection colours,
// laid exactly over them; a line of a full-justified memo is marked as a whole line.
class TppTextSearchSelectionHighlighter : public TppTextSearchDrawCommandHighlighter {
public:
    std::unique_ptr<TppDrawCommand> CreateHighlight(TppDrawCommand& drawCommand,
                                                    TppTextSearchOccurrence& occurrence,
                                                    const TppTextSearchMarkContext& context,
                                                    const std::string& searchText) override;
};

// Rich text: the hit's characters are recoloured in the command's loaded text; erasing takes
// the colours off again. The RTF data stays as it was.
class TppTextSearchRichTextHighlighter : public TppTextSearchDrawCommandHighlighter {
public:
    TppTextSearchRichTextHighlighter() {
        TextColor = 15793151;      // RGB(255, 251, 240)
        BackgroundColor = 6956042; // RGB(10, 36, 106)
    }
    std::unique_ptr<TppDrawCommand> CreateHighlight(TppDrawCommand& drawCommand,
                                                    TppTextSearchOccurrence& occurrence,
                                                    const TppTextSearchMarkContext& context,
                                                    const std::string& searchText) override;
    void EraseHighlight(TppDrawCommand& drawCommand, TppTextSearchOccurrence& occurrence,
                        const TppTextSearchMarkContext& context,
                        const std::string& searchText) override;
};

// Draw command classes that are searched, each with its highlighter. A command is searchable
// when its class or one of its ancestors is registered; the nearest registered ancestor's
// highlighter marks it. One highlighter object per highlighter class, made on first use.
class TppTextSearchDrawCommandHighlightRegistry {
public:
    using THighlighterFactory =
        std::function<std::unique_ptr<TppTextSearchDrawCommandHighlighter>()>;
    static TppTextSearchDrawCommandHighlightRegistry& Instance();

    void Register(const TClassInfo& drawCommandClass, std::string highlighterName,
                  THighlighterFactory factory);
    void Clear();
    bool Searchable(const TClassInfo& drawCommandClass) const;
    // The highlighter for a command's class, or null when it is not searchable.
    TppTextSearchDrawCommandHighlighter* HighlighterFor(const TClassInfo& drawCommandClass);
    std::vector<std::string> RegisteredClassNames() const;

private:
    struct TEntry {
        const TClassInfo* DrawCommandClass;
        std::string HighlighterName;
        THighlighterFactory Factory;
    };
    const TEntry* Nearest(const TClassInfo& drawCommandClass) const;
    std::vector<TEntry> FEntries;
    std::vector<std::pair<std::string, std::unique_ptr<TppTextSearchDrawCommandHighlighter>>>
        FHighlighters;
};

} // namespace korvex
