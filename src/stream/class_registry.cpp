/*
 * Keeps the creatable classes in a vector searched front to back with case-insensitive names;
 * registering first erases any entry of that name, so each name occurs once and the newest factory
 * wins.
 */
#include "stream/class_registry.h"

#include "platform/core/text.h"

#include <algorithm>

namespace korvex {

TClassRegistry& TClassRegistry::Instance() {
    static TClassRegistry registry;
    return registry;
}

void TClassRegistry::RegisterClass(const TClassInfo& info, TFactory factory) {
    UnregisterClass(info.ClassName());
    // The info is held by address, so it must outlive its entry.
    FEntries.push_back({&info, factory});
}

void TClassRegistry::UnregisterClass(std::string_view className) {
    std::erase_if(FEntries,
                  [&](const Entry& e) { return SameText(e.Info->ClassName(), className); });
}

// The returned pointer points into the vector and is invalidated by a later register or
// unregister.
const TClassRegistry::Entry* TClassRegistry::Find(std::string_view className) const {
    for (const Entry& e : FEntries)
        if (SameText(e.Info->ClassName(), className))
            return &e;
    return nullptr;
}

std::unique_ptr<TComponent> TClassRegistry::CreateInstance(std::string_view className) const {
    const Entry* e = Find(className);
    return e ? e->Factory() : nullptr;
}

const TClassInfo* TClassRegistry::FindClass(std::string_view className) const {
    const Entry* e = Find(className);
    return e ? e->Info : nullptr;
}

void TClassRegistry::ForEachClass(
    const std::function<void(const TClassInfo&, std::unique_ptr<TComponent>)>& proc) const {
    // Calls every factory, so each pass creates one new instance per class and hands ownership to
    // proc.
    for (const Entry& e : FEntries)
        proc(*e.Info, e.Factory());
}

} // namespace korvex
