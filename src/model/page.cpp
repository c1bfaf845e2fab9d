/*
 * Holds one finished page: header fields streamed as properties, an owned e-mail settings object
 * and printer setup, and the draw commands as children. Next to the child list, FClickables and
 * FUpdateables hold non-owning pointers into the children. Each path that adds, detaches or frees
 * commands adjusts them, clearing them before the commands are freed. While a stream is read,
 * children come in through AttachReadChild and AddDrawCommand, and Loaded afterwards lists any
 * clickable command not yet listed. Update and RefreshUpdateables walk only the updateable list.
 */
#include "model/page.h"

#include "model/outline.h"

#include "resources/messages.h"

#include "platform/core/errors.h"
#include "platform/core/text.h"

#include <algorithm>

namespace korvex {

namespace {
// Listed in the order of TppPassSettingType's members.
constexpr std::string_view kPassSetting[] = {"psOnePass", "psTwoPass"};
constexpr TColor kPageColorDefault = 167772155; // never a real colour: the colour is always stored
} // namespace

const TEnumNames kPassSettingNames{kPassSetting};

const TClassInfo& TppEmailSettings::StaticClassInfo() {
    // Only the recipients are described; other e-mail properties in a stream are accepted and
    // dropped.
    static const TClassInfo info("TppEmailSettings", &TPersistent::StaticClassInfo(),
                                 {ObjectProp<&TppEmailSettings::FRecipients>("Recipients")});
    return info;
}

const TClassInfo& TppPage::StaticClassInfo() {
    static const TClassInfo info(
        "TppPage", &TppRelative::StaticClassInfo(),
        {IntProp<&TppPage::FAbsolutePageNo>("AbsolutePageNo", std::nullopt),
         IntProp<&TppPage::FAbsolutePageCount>("AbsolutePageCount", std::nullopt),
         BoolProp<&TppPage::FCalculation>("Calculation", std::nullopt),
         IntProp<&TppPage::FColor>("Color", kPageColorDefault, &ColorIdents()),
         IntProp<&TppPage::FControlGroupBreakNo>("ControlGroupBreakNo", std::nullopt),
         StringProp<&TppPage::FDocumentName>("DocumentName", true),
         ObjectProp<&TppPage::FEmailSettings>("EmailSettings").WithStored([](const TPersistent& o) {
             return !static_cast<const TppPage&>(o).FEmailSettings->FRecipients.Empty();
         }),
         BoolProp<&TppPage::FEmailFile>("EmailFile", std::nullopt),
         BoolProp<&TppPage::FFirstPage>("FirstPage", std::nullopt),
         StringProp<&TppPage::FFileSuffix>("FileSuffix", true),
         StringProp<&TppPage::FFirstFileSuffix>("FirstFileSuffix", true),
         BoolProp<&TppPage::FFinal>("Final", std::nullopt),
         IntProp<&TppPage::FLanguageIndex>("LanguageIndex", std::nullopt),
         BoolProp<&TppPage::FLastPage>("LastPage", std::nullopt),
         IntProp<&TppPage::FPageNo>("PageNo", std::nullopt),
         IntProp<&TppPage::FPageCount>("PageCount", std::nullopt),
         EnumProp<&TppPage::FPassSetting>("PassSetting", kPassSettingNames, std::nullopt),
         FloatProp<&TppPage::FPrintDateTime>("PrintDateTime", true),
         ObjectProp<&TppPage::FPrinterSetup>("PrinterSetup")});
    return info;
}

TppPage::TppPage() = default;

// The pointer lists are emptied before the children are freed, so they never point at freed
// commands.
TppPage::~TppPage() {
    FClickables.clear();
    FUpdateables.clear();
    FreeChildren();
}

TppDrawCommand* TppPage::AddDrawCommand(std::unique_ptr<TppDrawCommand> drawCommand) {
    // A null command adds nothing and returns null.
    if (!drawCommand)
        return nullptr;
    // By the class description: a failed dynamic_cast per command read costs more here.
    if (drawCommand->ClassInfo().InheritsFrom(TppOutlineDrawCommand::StaticClassInfo()) &&
        GetOutlineDrawCommand())
        throw EOutlineError(
            "TppPage.AddDrawCommand: Cannot add more than one draw outline command per page.");
    TppDrawCommand* command = static_cast<TppDrawCommand*>(AddChild(std::move(drawCommand)));
    // Both flags are read once, when the command is added; a command that becomes clickable or
    // updateable later is not listed here.
    if (command->IsUpdateable())
        FUpdateables.push_back(command);
    if (command->Clickable())
        FClickables.push_back(command);
    return command;
}

std::unique_ptr<TppDrawCommand> TppPage::RemoveDrawCommand(TppDrawCommand* drawCommand) {
    // Erasing first keeps the lists from holding a command that no longer belongs to the page.
    std::erase(FClickables, drawCommand);
    std::erase(FUpdateables, drawCommand);
    std::unique_ptr<TppRelative> removed = RemoveChild(drawCommand);
    return std::unique_ptr<TppDrawCommand>(static_cast<TppDrawCommand*>(removed.release()));
}

TppRelative* TppPage::AttachReadChild(std::unique_ptr<TppRelative> child) {
    // Only draw commands may be children; a second outline command in a stream raises
    // EOutlineError through AddDrawCommand.
    if (!child->ClassInfo().InheritsFrom(TppDrawCommand::StaticClassInfo()))
        throw EClassNotFound("Klasse " + std::string(child->ClassName()) + " nicht gefunden");
    return AddDrawCommand(
        std::unique_ptr<TppDrawCommand>(static_cast<TppDrawCommand*>(child.release())));
}

std::unique_ptr<TComponent> TppPage::UnreadChild(TComponent* child) {
    auto* command = dynamic_cast<TppDrawCommand*>(child);
    // Returns null, and detaches nothing, for a child that is not a draw command or is not on this
    // page.
    if (!command || IndexOfChild(command) < 0)
        return nullptr;
    return RemoveDrawCommand(command);
}

TppDrawCommand* TppPage::GetDrawCommandForIndex(int index) const {
    // Out-of-range indexes give null rather than failing.
    if (index < 0 || index >= ChildCount())
        return nullptr;
    return static_cast<TppDrawCommand*>(Child(index));
}

TppDrawCommand* TppPage::GetDrawCommandForExpansionKey(const std::string& key) const {
    // Both sides are trimmed, so the key " A1 " finds a command whose key is "A1"; the first match
    // in child order wins.
    const std::string wanted = Trim(key);
    for (int i = 0; i < ChildCount(); ++i) {
        auto* c = static_cast<TppDrawCommand*>(Child(i));
        if (Trim(c->FExpansionKey) == wanted)
            return c;
    }
    return nullptr;
}

TppOutlineDrawCommand* TppPage::GetOutlineDrawCommand() const {
    return GetDrawCommandForClass<TppOutlineDrawCommand>();
}

void TppPage::FreeDrawCommands() {
    FClickables.clear();
    FUpdateables.clear();
    FreeChildren();
}

// Leaves FNewJob, FProducer, FCopyNo, the e-mail settings, the printer setup and the draw commands
// untouched.
void TppPage::ResetHeader() {
    FAbsolutePageNo = 0;
    FAbsolutePageCount = 0;
    FCalculation = false;
    FColor = clWhite;
    FControlGroupBreakNo = 0;
    FDocumentName.clear();
    FEmailFile = false;
    FFirstPage = false;
    FFileSuffix.clear();
    FFirstFileSuffix.clear();
    FFinal = false;
    FLanguageIndex = 0;
    FLastPage = false;
    FPageNo = 0;
    FPageCount = 0;
    FPassSetting = TppPassSettingType::psOnePass;
    FPrintDateTime = 0;
}

void TppPage::Clear() {
    FreeDrawCommands();
    ResetHeader();
}

void TppPage::Assign(const TppPage& s) {
    // Without this check FreeDrawCommands would free the source's own commands before they were
    // cloned.
    if (&s == this)
        return;
    FAbsolutePageNo = s.FAbsolutePageNo;
    FAbsolutePageCount = s.FAbsolutePageCount;
    FCalculation = s.FCalculation;
    FColor = s.FColor;
    FControlGroupBreakNo = s.FControlGroupBreakNo;
    FDocumentName = s.FDocumentName;
    FEmailFile = s.FEmailFile;
    FFirstPage = s.FFirstPage;
    FFileSuffix = s.FFileSuffix;
    FFirstFileSuffix = s.FFirstFileSuffix;
    FFinal = s.FFinal;
    FLanguageIndex = s.FLanguageIndex;
    FLastPage = s.FLastPage;
    FPageNo = s.FPageNo;
    FPageCount = s.FPageCount;
    FPassSetting = s.FPassSetting;
    FPrintDateTime = s.FPrintDateTime;
    FNewJob = s.FNewJob;
    FProducer = s.FProducer;
    FCopyNo = s.FCopyNo;
    FEmailSettings->FRecipients.Assign(s.FEmailSettings->FRecipients);
    FPrinterSetup->Assign(*s.FPrinterSetup);
    FreeDrawCommands();
    for (int i = 0; i < s.GetDrawCommandCount(); ++i)
        AddDrawCommand(s.GetDrawCommandForIndex(i)->Clone());
}

// Only the draw commands are compared, by position; header fields and printer setup are ignored. A
// count mismatch returns false without setting message.
bool TppPage::EqualTo(const TppPage& other, std::string* message) const {
    if (GetDrawCommandCount() != other.GetDrawCommandCount())
        return false;
    for (int i = 0; i < GetDrawCommandCount(); ++i) {
        const TppDrawCommand* a = GetDrawCommandForIndex(i);
        if (!a->EqualTo(*other.GetDrawCommandForIndex(i))) {
            if (message)
                *message = "Error: " + std::string(a->ClassName()) + "(" + IntToStr(i) + ")";
            return false;
        }
    }
    return true;
}

std::string TppPage::GetDescription() const {
    return ppLoadStr(18) + " " + IntToStr(FAbsolutePageNo) + " " + ppLoadStr(16) + " " +
           IntToStr(FAbsolutePageCount);
}

std::string TppPage::GetPageNoDescription() const {
    return ppLoadStr(18) + " " + IntToStr(FAbsolutePageNo);
}

int32_t TppPage::GetScaledWidth(int32_t percentage, TppUnitType unit) const {
    // The page width is converted to the unit and rounded before scaling, then rounded again: a
    // width of 210 units at 50 percent gives 105.
    const double v = Round(MicronsToUnit(PageDef().FmmWidth, unit));
    return int32_t(Round(v * percentage / 100.0));
}

int32_t TppPage::GetScaledHeight(int32_t percentage, TppUnitType unit) const {
    const double v = Round(MicronsToUnit(PageDef().FmmHeight, unit));
    return int32_t(Round(v * percentage / 100.0));
}

void TppPage::Update(const std::function<void(TppDrawCommand&)>& drawUpdateable) {
    // An empty function does nothing, not even refresh the commands.
    if (!drawUpdateable)
        return;
    for (TppDrawCommand* c : FUpdateables)
        if (c->Update())
            drawUpdateable(*c);
}

void TppPage::RefreshUpdateables() {
    // Update's result is ignored here, since nothing is drawn.
    for (TppDrawCommand* c : FUpdateables)
        c->Update();
}

// Covers clickable commands that were not yet listed when they were added; the find keeps entries
// made by AddDrawCommand from appearing twice. Updateables are not rechecked.
void TppPage::Loaded() {
    for (int i = 0; i < ChildCount(); ++i) {
        auto* c = static_cast<TppDrawCommand*>(Child(i));
        if (c->Clickable() &&
            std::find(FClickables.begin(), FClickables.end(), c) == FClickables.end())
            FClickables.push_back(c);
    }
}

} // namespace korvex
