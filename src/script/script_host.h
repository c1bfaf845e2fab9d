#pragma once

// The host side that report-script functions need: parsed signatures, the parameter list a
// function reads its arguments from and writes its result to, the function classes with their
// categories, and the registry that scripts look functions up in.

#include "platform/core/errors.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvex {

// A failure inside a script function, or a call the host refuses (wrong argument kinds, an
// unknown function). The message is the one the script's user sees.
class EScriptError : public EKorvexError {
    using EKorvexError::EKorvexError;
};
// The runtime's range-check error (a value outside the range an operation allows).
class ERangeError : public EScriptError {
public:
    ERangeError() : EScriptError("Fehler bei Bereichsprüfung") {}
};
// The runtime's integer overflow error.
class EIntOverflow : public EScriptError {
public:
    EIntOverflow() : EScriptError("Überlauf bei Ganzzahloperation") {}
};

enum class TParamKind { pkString, pkInteger, pkBoolean, pkDateTime, pkObject };

enum class TParamMode { pmValue, pmConst, pmVar };

struct TParamDeclaration {
    std::string Name;
    TParamMode Mode = TParamMode::pmValue;
    TParamKind Kind = TParamKind::pkString;
    std::string TypeName; // as written in the signature
};

// What a signature text declares: "function Name(a, b: String; var c: Integer): Boolean;" or
// "procedure Name(...);", parameter list optional.
struct TSignature {
    bool IsFunction = false;
    std::string Name;
    std::vector<TParamDeclaration> Params;
    TParamKind ResultKind = TParamKind::pkString;
    std::string ResultTypeName;
};

// Parses a signature text; raises EScriptError naming what is wrong. Type names are compared
// without regard to case; the known ones are String, Integer, TColor, Boolean, DateTime,
// TDateTime and the object classes the functions take (TStrings, TStringList, TFont, TppReport,
// TppCustomRichText, TppCrosstab, TppDataPipeline).
TSignature ParseSignature(std::string_view text);

// Base of the objects a script passes to functions (reports, string lists, crosstabs, ...).
// The parameter list only refers to them; the caller owns them.
class TScriptObject {
public:
    virtual ~TScriptObject() = default;
};

using TScriptValue =
    std::variant<std::monostate, std::string, int32_t, bool, double, TScriptObject*>;

// The arguments of one call: one slot per declared parameter and, for a function, one slot
// after them for the result. Slots are typed by the signature; reading or writing a slot with
// another type raises EScriptError.
class TraParamList {
public:
    explicit TraParamList(const TSignature& signature);

    int Count() const { return int(FSlots.size()); }
    TParamKind KindOf(int index) const;

    void GetParamValue(int index, std::string& value) const;
    void GetParamValue(int index, int32_t& value) const;
    void GetParamValue(int index, bool& value) const;
    void GetParamValue(int index, double& value) const;
    void GetParamValue(int index, TScriptObject*& value) const;

    void SetParamValue(int index, const std::string& value);
    void SetParamValue(int index, const char* value) { SetParamValue(index, std::string(value)); }
    void SetParamValue(int index, int32_t value);
    void SetParamValue(int index, bool value);
    void SetParamValue(int index, double value);
    void SetParamValue(int index, TScriptObject* value);

    // The slot as it is (empty until set).
    const TScriptValue& Value(int index) const;

private:
    const TScriptValue& Slot(int index, TParamKind kind) const;
    TScriptValue& SlotForWrite(int index, TParamKind kind);

    std::vector<TParamKind> FKinds;
    std::vector<TScriptValue> FSlots;
};

// One script function. Classes are stateless: GetSignature returns the declaration text the
// host parses, ExecuteFunction reads the arguments from the list and writes the result into
// the slot after the declared parameters.
class TraFunction {
public:
    virtual ~TraFunction() = default;
    virtual std::string_view Category() const = 0;
    virtual std::string_view GetSignature() const = 0;
    virtual void ExecuteFunction(TraParamList& params) const = 0;
};

// The host's own categories the functions derive from.
class TraSystemFunction : public TraFunction {};
class TraUtilityFunction : public TraFunction {};
class TraDateTimeFunction : public TraFunction {
public:
    std::string_view Category() const override { return "DatumZeit"; }
};

struct TRegisteredFunction {
    std::string Name;
    std::shared_ptr<const TraFunction> Function;
    TSignature Signature;
};

// Functions by the names scripts use. Names are looked up without regard to case and listed in
// registration order. Registering parses the function's signature: a signature that does not
// parse, that declares another name, or a name registered twice is refused with EScriptError.
class TraFunctionRegistry {
public:
    static TraFunctionRegistry& Instance();

    void Register(std::string_view name, std::shared_ptr<const TraFunction> function);
    template <class T> void Register(std::string_view name) {
        Register(name, std::make_shared<const T>());
    }

    // The entry for the name, or nullptr.
    const TRegisteredFunction* Find(std::string_view name) const;
    std::vector<TRegisteredFunction> List() const;
    void Clear();

private:
    mutable std::mutex FLock;
    std::deque<TRegisteredFunction> FEntries; // references stay valid as entries are added
};

// Calls the registered function with the given argument values, one per declared parameter
// (var parameters are written back into the vector), and returns the result slot's value (empty
// for a procedure). Raises EScriptError for an unknown name or arguments that do not fit.
TScriptValue CallScriptFunction(const TraFunctionRegistry& registry, std::string_view name,
                                std::vector<TScriptValue>& arguments);

} // namespace korvex
