/*
 * Holds text lines and streams them as the defined property "Strings", a list of string values
 * that is read back until the list end marker.
 */
#include "stream/strings.h"

#include "stream/object_reader.h"
#include "stream/object_writer.h"

namespace korvex {

const TClassInfo& TStringList::StaticClassInfo() {
    static const TClassInfo info("TStringList", &TPersistent::StaticClassInfo(), {});
    return info;
}

// Every line, the last one included, is followed by CR LF; an empty list gives an empty string.
std::string TStringList::Text() const {
    std::string text;
    for (const std::string& line : FLines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void TStringList::DefineProperties(TFiler& filer) {
    filer.DefineProperty(
        "Strings",
        [this](TReader& reader) {
            reader.ReadListBegin();
            // Existing lines are dropped before the stored ones are appended.
            FLines.clear();
            while (!reader.EndOfList())
                FLines.push_back(reader.ReadString());
            reader.ReadListEnd();
        },
        [this](TWriter& writer) {
            writer.WriteListBegin();
            for (const std::string& line : FLines)
                writer.WriteString(line);
            writer.WriteListEnd();
        },
        !FLines.empty());
}

} // namespace korvex
