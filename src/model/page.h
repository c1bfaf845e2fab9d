#pragma once

#include "model/draw_command.h"
#include "model/printer_setup.h"

#include "stream/strings.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvex {

class TppOutlineDrawCommand;

enum class TppPassSettingType { psOnePass, psTwoPass };
extern const TEnumNames kPassSettingNames;

// Per-page e-mail settings. The runs do not use them; a stream's values are accepted and,
// apart from the recipients that decide whether they are stored, dropped.
class TppEmailSettings final : public TPersistent {
    KORVEX_PERSISTENT(TppEmailSettings)
public:
    bool IgnoresUnknownProperties() const override { return true; }
    TStringList FRecipients;
};

// One finished page: header properties, a page setup, and its draw commands as children.
// The page owns its page setup, e-mail settings and draw commands.
class TppPage final : public TppRelative {
    KORVEX_PERSISTENT(TppPage)
public:
    TppPage();
    ~TppPage() override;

    // Appends a draw command unless it is on this page already. A second outline command
    // raises EOutlineError and leaves the page unchanged.
    TppDrawCommand* AddDrawCommand(std::unique_ptr<TppDrawCommand> drawCommand);
    // Detaches without freeing.
    std::unique_ptr<TppDrawCommand> RemoveDrawCommand(TppDrawCommand* drawCommand);
    int GetDrawCommandCount() const { return ChildCount(); }
    TppDrawCommand* GetDrawCommandForIndex(int index) const;
    int IndexOfDrawCommand(const TppDrawCommand* drawCommand) const {
        return IndexOfChild(drawCommand);
    }
    template <typename T> T* GetDrawCommandForClass() const {
        for (int i = 0; i < ChildCount(); ++i)
            if (auto* c = dynamic_cast<T*>(Child(i)))
                return c;
        return nullptr;
    }
    TppDrawCommand* GetDrawCommandForExpansionKey(const std::string& key) const;
    TppOutlineDrawCommand* GetOutlineDrawCommand() const;
    void FreeDrawCommands();
    void Clear();

    void Assign(const TppPage& source);
    bool EqualTo(const TppPage& other, std::string* message = nullptr) const;

    std::string GetDescription() const;       // "Seite 3 von 10"
    std::string GetPageNoDescription() const; // "Seite 3"
    int32_t GetScaledWidth(int32_t percentage, TppUnitType unit) const;
    int32_t GetScaledHeight(int32_t percentage, TppUnitType unit) const;

    int32_t CurrentPPI() const { return FPrinterSetup->CurrentPPI(); }
    void SetCurrentPPI(int32_t ppi) { FPrinterSetup->SetCurrentPPI(ppi); }

    bool HasClickables() const { return !FClickables.empty(); }
    int GetClickableCount() const { return int(FClickables.size()); }
    TppDrawCommand* GetClickable(int index) const { return FClickables[size_t(index)]; }
    bool HasUpdateables() const { return !FUpdateables.empty(); }
    const std::vector<TppDrawCommand*>& Updateables() const { return FUpdateables; }
    // Asks drawUpdateable to draw each updateable command that reports it needs drawing.
    void Update(const std::function<void(TppDrawCommand&)>& drawUpdateable);
    // Refreshes the texts of the updateable commands (calculated page numbers) from the
    // page's numbering, without drawing them.
    void RefreshUpdateables();

    TppPrinterSetup& PrinterSetup() { return *FPrinterSetup; }
    const TppPrinterSetup& PrinterSetup() const { return *FPrinterSetup; }
    const TppPageDef& PageDef() const { return FPrinterSetup->PageDefRef(); }

    void Loaded() override;
    std::unique_ptr<TComponent> UnreadChild(TComponent* child) override;

    int32_t FAbsolutePageNo = 0;
    int32_t FAbsolutePageCount = 0;
    bool FCalculation = false;
    TColor FColor = clWhite;
    int32_t FControlGroupBreakNo = 0;
    std::string FDocumentName;
    std::unique_ptr<TppEmailSettings> FEmailSettings = std::make_unique<TppEmailSettings>();
    bool FEmailFile = false;
    bool FFirstPage = false;
    std::string FFileSuffix;
    std::string FFirstFileSuffix;
    bool FFinal = false;
    int32_t FLanguageIndex = 0;
    bool FLastPage = false;
    int32_t FPageNo = 0;
    int32_t FPageCount = 0;
    TppPassSettingType FPassSetting = TppPassSettingType::psOnePass;
    double FPrintDateTime = 0;
    std::unique_ptr<TppPrinterSetup> FPrinterSetup = std::make_unique<TppPrinterSetup>();

    const void* FProducer = nullptr; // the producer that made the page; not owned
    bool FNewJob = false;
    int32_t FCopyNo = 0;

protected:
    TppRelative* AttachReadChild(std::unique_ptr<TppRelative> child) override;

private:
    void ResetHeader();
    std::vector<TppDrawCommand*> FClickables;
    std::vector<TppDrawCommand*> FUpdateables;
};

} // namespace korvex
