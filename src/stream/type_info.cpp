/*
 * Implements the lookup tables behind streaming metadata: enum names by ordinal, identifier maps
 * and per-class property lists. TClassInfo merges a base's properties with a class's own at
 * construction and builds a sorted hash index. The two FindProperty overloads use that index for
 * case-insensitive lookup. The hinted overload first scans for the exact spelling from where the
 * last match left off.
 */
#include "stream/type_info.h"

#include "platform/core/text.h"

#include <algorithm>
#include <cstring>

namespace korvex {

namespace {
// Folds only ASCII A-Z; other bytes, UTF-8 sequences included, are kept as they are.
std::string Lower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return r;
}

// FNV-1a over the ASCII-lower-cased bytes.
uint32_t LowerHash(std::string_view s) {
    uint32_t hash = 2166136261u;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
        hash = (hash ^ uint8_t(c)) * 16777619u;
    }
    return hash;
}
} // namespace

// Returns the first case-insensitive match, so a duplicate name resolves to the lower ordinal.
int TEnumNames::IndexOf(std::string_view name) const {
    for (size_t i = 0; i < Names.size(); ++i)
        if (SameText(Names[i], name))
            return int(i);
    return -1;
}

// Ordinals outside the span, negative ones included, give an empty view, which callers treat as no
// name.
std::string_view TEnumNames::NameOf(int64_t ordinal) const {
    if (ordinal < 0 || ordinal >= int64_t(Names.size()))
        return {};
    return Names[size_t(ordinal)];
}

std::optional<int32_t> TIdentMap::IdentToInt(std::string_view name) const {
    for (const auto& e : Entries)
        if (SameText(e.Name, name))
            return e.Value;
    return std::nullopt;
}

std::optional<std::string_view> TIdentMap::IntToIdent(int32_t value) const {
    for (const auto& e : Entries)
        if (e.Value == value)
            return e.Name;
    return std::nullopt;
}

TClassInfo::TClassInfo(std::string_view className, const TClassInfo* parent,
                       const std::vector<TPropInfo>& ownProperties)
    : FClassName(className), FParent(parent) {
    // The base's properties come first and keep their order. A redeclared name overwrites the
    // base's slot, found through the lower-cased names, so a derived Tag with a new default stays
    // where the base put Tag.
    if (parent) {
        FProperties = parent->FProperties;
        FLowerNames = parent->FLowerNames;
    }
    for (const TPropInfo& p : ownProperties) {
        const std::string lower = Lower(p.Name);
        auto it = std::find(FLowerNames.begin(), FLowerNames.end(), lower);
        if (it != FLowerNames.end()) {
            FProperties[size_t(it - FLowerNames.begin())] = p;
        } else {
            FProperties.push_back(p);
            FLowerNames.push_back(lower);
        }
    }
    // Sorting (hash, index) pairs puts equal hashes together, ordered by index.
    FHashOrder.reserve(FLowerNames.size());
    for (size_t i = 0; i < FLowerNames.size(); ++i)
        FHashOrder.emplace_back(LowerHash(FLowerNames[i]), uint32_t(i));
    std::sort(FHashOrder.begin(), FHashOrder.end());
}

namespace {
// name folded to lower case equals lower, which is lower case already.
bool SameLower(std::string_view name, const std::string& lower) {
    if (name.size() != lower.size())
        return false;
    for (size_t k = 0; k < lower.size(); ++k) {
        char c = name[k];
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
        if (c != lower[k])
            return false;
    }
    return true;
}
} // namespace

const TPropInfo* TClassInfo::FindProperty(std::string_view name, size_t& hint) const {
    // Properties left at their defaults are not stored, so the next one is usually a little
    // further down, and spelt as declared: that spelling is looked for from the hint to the
    // end, then from the start, before the case-insensitive search.
    const size_t count = FProperties.size();
    // The exact-spelling scan visits each entry once, starting at the hint and wrapping to 0; a
    // hint at or past the end starts at 0. After a match the hint points just past it, so the next
    // property in declaration order matches on the first compare.
    size_t i = std::min(hint, count);
    for (size_t n = 0; n < count; ++n, ++i) {
        if (i == count)
            i = 0;
        const std::string_view declared = FProperties[i].Name;
        if (declared.size() == name.size() &&
            std::memcmp(declared.data(), name.data(), name.size()) == 0) {
            hint = i + 1;
            return &FProperties[i];
        }
    }
    // With no exact spelling the case-insensitive search decides, and the hint moves past its
    // result when one is found.
    const TPropInfo* found = FindProperty(name);
    if (found)
        hint = size_t(found - FProperties.data()) + 1;
    return found;
}

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
    // Hashes first; the case-folded bytes only confirm a match.
    const uint32_t hash = LowerHash(name);
    // lower_bound with index 0 lands on the first pair that carries this hash; SameLower filters
    // out colliding names.
    for (auto it = std::lower_bound(FHashOrder.begin(), FHashOrder.end(),
                                    std::pair<uint32_t, uint32_t>(hash, 0));
         it != FHashOrder.end() && it->first == hash; ++it) {
        const size_t i = it->second;
        if (SameLower(name, FLowerNames[i]))
            return &FProperties[i];
    }
    return nullptr;
}

// The walk starts at this class, so a class counts as inheriting from itself.
bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
    for (const TClassInfo* c = this; c; c = c->FParent)
        if (c == &other)
            return true;
    return false;
}

} // namespace korvex
