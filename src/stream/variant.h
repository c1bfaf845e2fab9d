#pragma once

#include <cstdint>
#include <string>

namespace korvex {

// The variant values a draw command may carry as its data value.
enum class TVarType {
    varEmpty,
    varNull,
    varShortInt, // 8-bit
    varSmallint, // 16-bit
    varInteger,  // 32-bit
    varInt64,
    varSingle,
    varDouble,
    varCurrency, // stored as value x 10,000
    varDate,     // days since 30 December 1899
    varBoolean,
    varString,
    varArray, // cannot be streamed; only here so that writing it can fail as it must
};

class Variant {
public:
    Variant() = default;
    static Variant Null() { return Variant(TVarType::varNull); }
    static Variant Int8(int8_t v) { return Variant(TVarType::varShortInt, v); }
    static Variant Int16(int16_t v) { return Variant(TVarType::varSmallint, v); }
    static Variant Int32(int32_t v) { return Variant(TVarType::varInteger, v); }
    static Variant Int64(int64_t v) { return Variant(TVarType::varInt64, v); }
    static Variant Single(float v);
    static Variant Double(double v);
    static Variant Date(double v);
    static Variant CurrencyRaw(int64_t scaled) { return Variant(TVarType::varCurrency, scaled); }
    static Variant Boolean(bool v) { return Variant(TVarType::varBoolean, v ? 1 : 0); }
    static Variant String(std::string v);
    static Variant Array() { return Variant(TVarType::varArray); }

    TVarType Type() const { return FType; }
    bool IsEmpty() const { return FType == TVarType::varEmpty; }
    bool IsNull() const { return FType == TVarType::varNull; }
    bool IsInteger() const;
    int64_t AsInt64() const { return FInt; }
    double AsDouble() const { return FFloat; }
    const std::string& AsStringValue() const { return FString; }
    // Text form of the value, as a variant-to-string conversion gives it ("" for empty/null).
    std::string ToString() const;

    bool operator==(const Variant& other) const;

private:
    explicit Variant(TVarType type, int64_t i = 0) : FType(type), FInt(i) {}
    TVarType FType = TVarType::varEmpty;
    int64_t FInt = 0;
    double FFloat = 0;
    std::string FString;
};

} // namespace korvex
