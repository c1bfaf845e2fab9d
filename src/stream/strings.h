#pragma once

#include "stream/persistent.h"

#include <string>
#include <vector>

namespace korvex {

// A list of text lines. It has no published properties; its lines are streamed as the
// defined property "Strings", a list of string values, written only when there is a line.
class TStringList final : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    const std::vector<std::string>& Lines() const { return FLines; }
    std::vector<std::string>& Lines() { return FLines; }
    int Count() const { return int(FLines.size()); }
    bool Empty() const { return FLines.empty(); }
    void Add(std::string line) { FLines.push_back(std::move(line)); }
    void Clear() { FLines.clear(); }
    void Assign(const TStringList& source) { FLines = source.FLines; }
    // Lines joined by CR LF, as a text property of the list gives them.
    std::string Text() const;
    bool operator==(const TStringList& other) const { return FLines == other.FLines; }

    void DefineProperties(TFiler& filer) override;

private:
    std::vector<std::string> FLines;
};

} // namespace korvex
