/*
 * Reads the Pascal-style signature texts of script functions into TSignature, keeps registered
 * functions in a process-wide registry, and calls them through typed parameter slots. Register
 * parses a signature once and rejects a name that does not match it or that is already taken.
 * CallScriptFunction looks the name up, fills a TraParamList built from the stored signature with
 * the arguments, runs ExecuteFunction, then copies back the var parameters and the result slot.
 * Keyword, type, parameter and function names are all compared apart from case through SameText.
 * The failures found here are raised as EScriptError with messages in German.
 */
#include "script/script_host.h"

#include "platform/core/text.h"

#include <algorithm>
#include <cctype>

namespace korvex {

namespace {

bool IsIdentStart(char c) {
    // The cast keeps bytes above 127 from reaching isalpha as negative values, which the C library
    // does not accept.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// A small tokenizer over the signature: identifiers and single punctuation characters.
class TSignatureReader {
public:
    // Holds only a view, so the signature text must outlive the reader. FPos is its only state and
    // only moves forward.
    explicit TSignatureReader(std::string_view text) : FText(text) {}

    void SkipBlanks() {
        while (FPos < FText.size() && std::isspace(static_cast<unsigned char>(FText[FPos])))
            ++FPos;
    }
    bool AtEnd() {
        SkipBlanks();
        return FPos >= FText.size();
    }
    // Returns '\0' at the end; no Accept or Expect here asks for that character, so the end of the
    // text never counts as punctuation.
    char Peek() {
        SkipBlanks();
        return FPos < FText.size() ? FText[FPos] : '\0';
    }
    bool Accept(char c) {
        if (Peek() != c)
            return false;
        ++FPos;
        return true;
    }
    void Expect(char c) {
        if (!Accept(c))
            Fail(std::string("„") + c + "“ erwartet");
    }
    // A letter or underscore followed by letters, digits and underscores. Keywords such as
    // function, const and var come through here too, and the caller tells them apart.
    std::string Identifier() {
        SkipBlanks();
        if (FPos >= FText.size() || !IsIdentStart(FText[FPos]))
            Fail("Name erwartet");
        const size_t start = FPos;
        while (FPos < FText.size() && IsIdentChar(FText[FPos]))
            ++FPos;
        return std::string(FText.substr(start, FPos - start));
    }
    // The position is 1-based and points at the character where reading stopped, after any blanks
    // that were skipped.
    [[noreturn]] void Fail(const std::string& what) const {
        throw EScriptError("Signatur „" + std::string(FText) + "“ ist ungültig: " + what +
                           " (Zeichen " + IntToStr(int64_t(FPos) + 1) + ")");
    }

private:
    std::string_view FText;
    size_t FPos = 0;
};

struct TKnownType {
    std::string_view Name;
    TParamKind Kind;
};

// Matched apart from case, so TDateTime and Datetime both give pkDateTime. TColor is read as an
// integer and each listed class type as an object. Any type not listed makes the signature
// invalid.
constexpr TKnownType kKnownTypes[] = {
    {"string", TParamKind::pkString},
    {"integer", TParamKind::pkInteger},
    {"tcolor", TParamKind::pkInteger},
    {"boolean", TParamKind::pkBoolean},
    {"datetime", TParamKind::pkDateTime},
    {"tdatetime", TParamKind::pkDateTime},
    {"tstrings", TParamKind::pkObject},
    {"tstringlist", TParamKind::pkObject},
    {"tfont", TParamKind::pkObject},
    {"tppreport", TParamKind::pkObject},
    {"tppcustomrichtext", TParamKind::pkObject},
    {"tppcrosstab", TParamKind::pkObject},
    {"tppdatapipeline", TParamKind::pkObject},
};

TParamKind KindOfType(const TSignatureReader& reader, const std::string& type) {
    for (const TKnownType& known : kKnownTypes)
        if (SameText(known.Name, type))
            return known.Kind;
    // Fail is [[noreturn]], so no value is needed after the loop.
    reader.Fail("unbekannter Typ " + type);
}

const char* KindName(TParamKind kind) {
    switch (kind) {
    case TParamKind::pkString:
        return "Text";
    case TParamKind::pkInteger:
        return "Ganzzahl";
    case TParamKind::pkBoolean:
        return "Wahrheitswert";
    case TParamKind::pkDateTime:
        return "Datum/Uhrzeit";
    case TParamKind::pkObject:
        return "Objekt";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

} // namespace

// "function Kalenderwoche(aDatum: Datetime): Integer;" gives IsFunction true, Name
// "Kalenderwoche", one parameter {aDatum, pmValue, pkDateTime, "Datetime"}, ResultTypeName
// "Integer" and ResultKind pkInteger.
TSignature ParseSignature(std::string_view text) {
    TSignatureReader reader(text);
    TSignature signature;
    const std::string keyword = reader.Identifier();
    if (SameText(keyword, "function"))
        signature.IsFunction = true;
    else if (!SameText(keyword, "procedure"))
        reader.Fail("„function“ oder „procedure“ erwartet");
    signature.Name = reader.Identifier();
    // The parentheses are optional, and "()" also gives an empty list.
    if (reader.Accept('(')) {
        if (!reader.Accept(')')) {
            do {
                TParamMode mode = TParamMode::pmValue;
                std::string first = reader.Identifier();
                // A mode keyword covers the whole group up to the next colon, so "const aFilename,
                // aInitialDir, aFilter: String" gives three pmConst Strings.
                if (SameText(first, "const") || SameText(first, "var")) {
                    mode = SameText(first, "var") ? TParamMode::pmVar : TParamMode::pmConst;
                    first = reader.Identifier();
                }
                std::vector<std::string> names{first};
                while (reader.Accept(','))
                    names.push_back(reader.Identifier());
                reader.Expect(':');
                const std::string type = reader.Identifier();
                const TParamKind kind = KindOfType(reader, type);
                // Each name in the group gets its own declaration with the same mode, kind and
                // type text, in the order written.
                for (std::string& name : names)
                    signature.Params.push_back({std::move(name), mode, kind, type});
            } while (reader.Accept(';'));
            reader.Expect(')');
        }
    }
    // A procedure has no ": type" part, so a procedure that ends "): Integer;" fails at
    // Expect(';').
    if (signature.IsFunction) {
        reader.Expect(':');
        signature.ResultTypeName = reader.Identifier();
        signature.ResultKind = KindOfType(reader, signature.ResultTypeName);
    }
    reader.Expect(';');
    if (!reader.AtEnd())
        reader.Fail("Text nach dem Ende");
    // Duplicates are found after the whole text is read, apart from case, so aName and ANAME
    // clash; the reported position is then the end of the text.
    for (size_t i = 0; i < signature.Params.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (SameText(signature.Params[i].Name, signature.Params[j].Name))
                reader.Fail("Parameter " + signature.Params[i].Name + " doppelt");
    return signature;
}

// One slot per parameter in signature order, then one for a function's result, so the result index
// is Count() - 1.
TraParamList::TraParamList(const TSignature& signature) {
    for (const TParamDeclaration& param : signature.Params)
        FKinds.push_back(param.Kind);
    if (signature.IsFunction)
        FKinds.push_back(signature.ResultKind);
    // The slots start default-constructed; the GetParamValue overloads read any slot not yet set
    // as the kind's empty value.
    FSlots.resize(FKinds.size());
}

TParamKind TraParamList::KindOf(int index) const {
    if (index < 0 || index >= Count())
        throw EScriptError("Parameter " + IntToStr(index) + " gibt es nicht");
    return FKinds[size_t(index)];
}

const TScriptValue& TraParamList::Value(int index) const {
    // Called only for its range check, which raises for an index outside 0 to Count() - 1.
    KindOf(index);
    return FSlots[size_t(index)];
}

const TScriptValue& TraParamList::Slot(int index, TParamKind kind) const {
    if (KindOf(index) != kind)
        throw EScriptError("Parameter " + IntToStr(index) + " ist vom Typ " +
                           KindName(FKinds[size_t(index)]) + ", nicht " + KindName(kind));
    return FSlots[size_t(index)];
}

TScriptValue& TraParamList::SlotForWrite(int index, TParamKind kind) {
    // Slot does both the range check and the kind check, so a write of the wrong kind raises
    // before anything changes.
    Slot(index, kind);
    return FSlots[size_t(index)];
}

namespace {
// An unset slot reads as the type's empty value, as the host's variants do.
template <class T> T ValueOr(const TScriptValue& slot, T empty) {
    // A slot holding any other alternative also reads as empty.
    if (const T* value = std::get_if<T>(&slot))
        return *value;
    return empty;
}
} // namespace

void TraParamList::GetParamValue(int index, std::string& value) const {
    value = ValueOr<std::string>(Slot(index, TParamKind::pkString), {});
}
void TraParamList::GetParamValue(int index, int32_t& value) const {
    value = ValueOr<int32_t>(Slot(index, TParamKind::pkInteger), 0);
}
void TraParamList::GetParamValue(int index, bool& value) const {
    value = ValueOr<bool>(Slot(index, TParamKind::pkBoolean), false);
}
void TraParamList::GetParamValue(int index, double& value) const {
    value = ValueOr<double>(Slot(index, TParamKind::pkDateTime), 0.0);
}
void TraParamList::GetParamValue(int index, TScriptObject*& value) const {
    value = ValueOr<TScriptObject*>(Slot(index, TParamKind::pkObject), nullptr);
}

void TraParamList::SetParamValue(int index, const std::string& value) {
    SlotForWrite(index, TParamKind::pkString) = value;
}
void TraParamList::SetParamValue(int index, int32_t value) {
    SlotForWrite(index, TParamKind::pkInteger) = value;
}
void TraParamList::SetParamValue(int index, bool value) {
    SlotForWrite(index, TParamKind::pkBoolean) = value;
}
void TraParamList::SetParamValue(int index, double value) {
    SlotForWrite(index, TParamKind::pkDateTime) = value;
}
void TraParamList::SetParamValue(int index, TScriptObject* value) {
    SlotForWrite(index, TParamKind::pkObject) = value;
}

TraFunctionRegistry& TraFunctionRegistry::Instance() {
    static TraFunctionRegistry registry;
    return registry;
}

void TraFunctionRegistry::Register(std::string_view name,
                                   std::shared_ptr<const TraFunction> function) {
    if (!function)
        throw EScriptError("Funktion " + std::string(name) + " ohne Klasse");
    // Parsing happens before the lock is taken, so an invalid signature raises while the registry
    // is left unchanged.
    TSignature signature = ParseSignature(function->GetSignature());
    if (!SameText(signature.Name, name))
        throw EScriptError("Funktion " + std::string(name) + ": die Signatur nennt " +
                           signature.Name);
    // The duplicate check and the append run under one lock, so two registrations of the same name
    // cannot both pass.
    std::lock_guard lock(FLock);
    for (const TRegisteredFunction& entry : FEntries)
        if (SameText(entry.Name, name))
            throw EScriptError("Funktion " + std::string(name) + " ist schon registriert");
    FEntries.push_back({std::string(name), std::move(function), std::move(signature)});
}

const TRegisteredFunction* TraFunctionRegistry::Find(std::string_view name) const {
    std::lock_guard lock(FLock);
    // Entries are only appended (Clear is for tests), so the pointer stays valid.
    for (const TRegisteredFunction& entry : FEntries)
        if (SameText(entry.Name, name))
            return &entry;
    return nullptr;
}

std::vector<TRegisteredFunction> TraFunctionRegistry::List() const {
    std::lock_guard lock(FLock);
    // Returns a copy, so callers can walk it while other threads register.
    return {FEntries.begin(), FEntries.end()};
}

void TraFunctionRegistry::Clear() {
    std::lock_guard lock(FLock);
    FEntries.clear();
}

TScriptValue CallScriptFunction(const TraFunctionRegistry& registry, std::string_view name,
                                std::vector<TScriptValue>& arguments) {
    const TRegisteredFunction* entry = registry.Find(name);
    if (!entry)
        throw EScriptError("Unbekannte Funktion: " + std::string(name));
    const TSignature& signature = entry->Signature;
    // The count must match exactly; parameters have no defaults.
    if (arguments.size() != signature.Params.size())
        throw EScriptError(entry->Name + " erwartet " + IntToStr(int64_t(signature.Params.size())) +
                           " Argument(e), nicht " + IntToStr(int64_t(arguments.size())));
    TraParamList params(signature);
    for (size_t i = 0; i < arguments.size(); ++i) {
        const int index = int(i);
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                // A monostate argument leaves its slot unset, so the function reads the kind's
                // empty value (empty text, 0, false, 0.0 or nullptr). Any other value must match
                // the declared kind, or SetParamValue raises.
                if constexpr (!std::is_same_v<T, std::monostate>)
                    params.SetParamValue(index, value);
            },
            arguments[i]);
    }
    entry->Function->ExecuteFunction(params);
    // Only var parameters are written back. Value and const arguments keep what the caller passed,
    // even when the function changed their slots.
    for (size_t i = 0; i < arguments.size(); ++i)
        if (signature.Params[i].Mode == TParamMode::pmVar)
            arguments[i] = params.Value(int(i));
    // A procedure returns an empty TScriptValue; a function returns the last slot, which stays
    // empty when ExecuteFunction never set it.
    return signature.IsFunction ? params.Value(params.Count() - 1) : TScriptValue{};
}

} // namespace korvex
