/*
 * Builds and reads a tagged value. Integers, booleans and currency share FInt; the floating kinds
 * share FFloat; strings use FString; the tag says which field is live. ToString renders the live
 * field as text. Equality checks the tags first and then the live field, and it lets integer kinds
 * of different widths compare equal.
 */
#include "stream/variant.h"

#include "platform/core/text.h"

#include <charconv>

namespace korvex {

Variant Variant::Single(float v) {
    Variant r(TVarType::varSingle);
    // The float is widened into the double field that Double and Date also use.
    r.FFloat = v;
    return r;
}

Variant Variant::Double(double v) {
    Variant r(TVarType::varDouble);
    r.FFloat = v;
    return r;
}

Variant Variant::Date(double v) {
    Variant r(TVarType::varDate);
    r.FFloat = v;
    return r;
}

Variant Variant::String(std::string v) {
    Variant r(TVarType::varString);
    r.FString = std::move(v);
    return r;
}

bool Variant::IsInteger() const {
    return FType == TVarType::varShortInt || FType == TVarType::varSmallint ||
           FType == TVarType::varInteger || FType == TVarType::varInt64;
}

std::string Variant::ToString() const {
    switch (FType) {
    case TVarType::varEmpty:
    case TVarType::varNull:
    case TVarType::varArray:
        return {};
    case TVarType::varShortInt:
    case TVarType::varSmallint:
    case TVarType::varInteger:
    case TVarType::varInt64:
        return IntToStr(FInt);
    case TVarType::varBoolean:
        // The Boolean factory stores 0 or 1, and any nonzero value reads as "True".
        return FInt ? "True" : "False";
    case TVarType::varString:
        return FString;
    case TVarType::varCurrency: {
        char buf[64];
        // Currency is held as value times 10000, so CurrencyRaw(12345) gives 1.2345, which
        // to_chars writes in its shortest form, "1.2345".
        auto r = std::to_chars(buf, buf + sizeof buf, double(FInt) / 10000.0);
        return std::string(buf, r.ptr);
    }
    case TVarType::varSingle:
    case TVarType::varDouble:
    case TVarType::varDate: {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, FFloat);
        return std::string(buf, r.ptr);
    }
    }
    // Reached only for enum values outside the cases listed above.
    return {};
}

bool Variant::operator==(const Variant& other) const {
    if (FType != other.FType) {
        // Int8(5) == Int64(5) is true here. Boolean(true) == Int32(1) is false, because a boolean
        // is not counted as an integer kind.
        if (IsInteger() && other.IsInteger())
            return FInt == other.FInt;
        return false;
    }
    switch (FType) {
    case TVarType::varString:
        return FString == other.FString;
    case TVarType::varSingle:
    case TVarType::varDouble:
    case TVarType::varDate:
        return FFloat == other.FFloat;
    default:
        // Empty, null and array fall here too. Their FInt is 0, so two nulls compare equal.
        return FInt == other.FInt;
    }
}

} // namespace korvex
