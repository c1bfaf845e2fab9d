#pragma once

#include "stream/variant.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvex {

class TPersistent;

// Names of an enumeration's values, by ordinal. Also used for the members of a set.
struct TEnumNames {
    std::span<const std::string_view> Names;

    int IndexOf(std::string_view name) const;       // case-insensitive; -1 when unknown
    std::string_view NameOf(int64_t ordinal) const; // empty when out of range
};

// Identifier mapping of an integer type (colours, character sets): "clWhite" <-> 0xFFFFFF.
struct TIdentMapEntry {
    int32_t Value;
    std::string_view Name;
};
struct TIdentMap {
    std::span<const TIdentMapEntry> Entries;

    std::optional<int32_t> IdentToInt(std::string_view name) const;
    std::optional<std::string_view> IntToIdent(int32_t value) const; // first entry that matches
};

enum class TPropKind {
    pkInteger, // 32-bit, optionally with an identifier mapping
    pkInt64,
    pkEnum,
    pkBool,
    pkSet,   // members 0-31 as a bit mask
    pkFloat, // streamed as 80-bit extended
    pkString,
    pkVariant,
    pkObject, // a persistent sub-object written in place under a dotted path
};

// One published property. Accessors are plain function pointers; the helpers below make them
// from member pointers, optionally through a setter.
struct TPropInfo {
    std::string_view Name;
    TPropKind Kind = TPropKind::pkInteger;
    const TEnumNames* Names = nullptr; // enum and set
    const TIdentMap* Idents = nullptr; // integer with identifiers
    // Ordinal kinds: the declared default; none means "always written". For strings, floats and
    // variants only whether a default was declared matters (empty / zero / empty is omitted).
    std::optional<int64_t> Default;
    bool HasDefault = false;
    bool ReadOnly = false;
    bool (*Stored)(const TPersistent&) = nullptr;

    int64_t (*GetOrd)(const TPersistent&) = nullptr;
    void (*SetOrd)(TPersistent&, int64_t) = nullptr;
    double (*GetFloat)(const TPersistent&) = nullptr;
    void (*SetFloat)(TPersistent&, double) = nullptr;
    std::string (*GetString)(const TPersistent&) = nullptr;
    // Takes the string read: a text is moved into the field, not copied.
    void (*SetString)(TPersistent&, std::string) = nullptr;
    Variant (*GetVariant)(const TPersistent&) = nullptr;
    void (*SetVariant)(TPersistent&, const Variant&) = nullptr;
    TPersistent* (*GetObject)(TPersistent&) = nullptr;

    TPropInfo& WithStored(bool (*stored)(const TPersistent&)) {
        Stored = stored;
        return *this;
    }
    TPropInfo& AsReadOnly() {
        ReadOnly = true;
        return *this;
    }
};

// A class's own published properties plus its base's, in streaming order. A property that a
// class declares again under a base's name (for a new default) replaces the base's entry in
// place, so it keeps the base's position.
class TClassInfo {
public:
    TClassInfo(std::string_view className, const TClassInfo* parent,
               std::initializer_list<TPropInfo> ownProperties)
        : TClassInfo(className, parent, std::vector<TPropInfo>(ownProperties)) {}
    TClassInfo(std::string_view className, const TClassInfo* parent,
               const std::vector<TPropInfo>& ownProperties);

    std::string_view ClassName() const { return FClassName; }
    const TClassInfo* Parent() const { return FParent; }
    const std::vector<TPropInfo>& Properties() const { return FProperties; }
    const TPropInfo* FindProperty(std::string_view name) const; // case-insensitive
    // The same, for names that mostly come in the order of the list (a stored object's
    // properties): looks a few places from `hint` first and leaves it after the property found.
    const TPropInfo* FindProperty(std::string_view name, size_t& hint) const;
    bool InheritsFrom(const TClassInfo& other) const;

private:
    std::string_view FClassName;
    const TClassInfo* FParent;
    std::vector<TPropInfo> FProperties;
    std::vector<std::string> FLowerNames; // for the lookup
    // (hash, index) pairs sorted by hash, searched by halving.
    std::vector<std::pair<uint32_t, uint32_t>> FHashOrder;
};

namespace prop_detail {
template <typename T> struct MemberTraits;
template <typename C, typename V> struct MemberTraits<V C::*> {
    using Class = C;
    using Value = V;
};
template <auto M> using ClassOf = typename MemberTraits<decltype(M)>::Class;
template <auto M> using ValueOf = typename MemberTraits<decltype(M)>::Value;

struct NoSetter {};

template <auto M, auto S, typename Arg> void Assign(TPersistent& o, Arg v) {
    using C = ClassOf<M>;
    using V = ValueOf<M>;
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(S)>, NoSetter>) {
        static_cast<C&>(o).*M = static_cast<V>(v);
    } else {
        (static_cast<C&>(o).*S)(static_cast<V>(v));
    }
}
} // namespace prop_detail

// Property helpers: IntProp<&TppDrawText::FAngle>("Angle", 0). A second template argument names
// a setter member function to call instead of assigning the field.
template <auto M, auto S = prop_detail::NoSetter{}>
TPropInfo IntProp(std::string_view name, std::optional<int64_t> def,
                  const TIdentMap* idents = nullptr) {
    TPropInfo p;
    p.Name = name;
    p.Kind = TPropKind::pkInteger;
    p.Idents = idents;
    p.Default = def;
    p.HasDefault = def.has_value();
    p.GetOrd = [](const TPersistent& o) -> int64_t {
        return static_cast<int64_t>(static_cast<const prop_detail::ClassOf<M>&>(o).*M);
    };
    p.SetOrd = [](TPersistent& o, int64_t v) { prop_detail::Assign<M, S>(o, v); };
    return p;
}

template <auto M, auto S = prop_detail::NoSetter{}>
TPropInfo Int64Prop(std::string_view name, std::optional<int64_t> def) {
    TPropInfo p = IntProp<M, S>(name, def);
    p.Kind = TPropKind::pkInt64;
    return p;
}

template <auto M, auto S = prop_detail::NoSetter{}>
TPropInfo EnumProp(std::string_view name, const TEnumNames& names, std::optional<int64_t> def) {
    TPropInfo p = IntProp<M, S>(name, def);
    p.Kind = TPropKind::pkEnum;
    p.Names = &names;
    return p;
}

template <auto M, auto S = prop_detail::NoSetter{}>
TPropInfo BoolProp(std::string_view name, std::optional<bool> def) {
    TPropInfo p;
    p.Name = name;
    p.Kind = TPropKind::pkBool;
    if (def)
        p.Default = *def ? 1 : 0;
    p.HasDefault = def.has_value();
    p.GetOrd = [](const TPersistent& o) -> int64_t {
        return (static_cast<const prop_detail::ClassOf<M>&>(o).*M) ? 1 : 0;
    };
    p.SetOrd = [](TPersistent& o, int64_t v) { prop_detail::Assign<M, S>(o, v != 0); };
    return p;
}

template <auto M, auto S = prop_detail::NoSetter{}>
TPropInfo SetProp(std::string_view name, const TEnumNames& names, std::optional<int64_t> def) {
    TPropInfo p = IntProp<M, S>(name, def);
    p.Kind = TPropKind::pkSet;
    p.Names = &names;
    return p;
}

template <auto M, auto S = prop_detail::NoSetter{}>
TPropInfo FloatProp(std::string_view name, bool hasDefault) {
    TPropInfo p;
    p.Name = name;
    p.Kind = TPropKind::pkFloat;
    p.HasDefault = hasDefault;
    p.GetFloat = [](const TPersistent& o) -> double {
        return static_cast<double>(static_cast<const prop_detail::ClassOf<M>&>(o).*M);
    };
    p.SetFloat = [](TPersistent& o, double v) { prop_detail::Assign<M, S>(o, v); };
    return p;
}

template <auto M, auto S = prop_detail::NoSetter{}>
TPropInfo StringProp(std::string_view name, bool hasDefault) {
    TPropInfo p;
    p.Name = name;
    p.Kind = TPropKind::pkString;
    p.HasDefault = hasDefault;
    p.GetString = [](const TPersistent& o) -> std::string {
        return static_cast<const prop_detail::ClassOf<M>&>(o).*M;
    };
    p.SetString = [](TPersistent& o, std::string v) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(S)>, prop_detail::NoSetter>) {
            static_cast<prop_detail::ClassOf<M>&>(o).*M = std::move(v);
        } else {
            (static_cast<prop_detail::ClassOf<M>&>(o).*S)(std::move(v));
        }
    };
    return p;
}

template <auto M> TPropInfo VariantProp(std::string_view name) {
    TPropInfo p;
    p.Name = name;
    p.Kind = TPropKind::pkVariant;
    p.HasDefault = true;
    p.GetVariant = [](const TPersistent& o) -> Variant {
        return static_cast<const prop_detail::ClassOf<M>&>(o).*M;
    };
    p.SetVariant = [](TPersistent& o, const Variant& v) {
        static_cast<prop_detail::ClassOf<M>&>(o).*M = v;
    };
    return p;
}

// A sub-object held by value or through a unique_ptr.
template <auto M> TPropInfo ObjectProp(std::string_view name) {
    TPropInfo p;
    p.Name = name;
    p.Kind = TPropKind::pkObject;
    p.GetObject = [](TPersistent& o) -> TPersistent* {
        auto& member = static_cast<prop_detail::ClassOf<M>&>(o).*M;
        if constexpr (std::is_pointer_v<std::remove_reference_t<decltype(member)>>) {
            return member;
        } else if constexpr (requires { member.get(); }) {
            return member.get();
        } else {
            return &member;
        }
    };
    return p;
}

} // namespace korvex
