#pragma once

#include "stream/persistent.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvex {

// Maps class names to factories: only registered classes can be created while a stream is
// read. Filled once at start-up by the Register... functions of each folder; lookups are
// case-insensitive. Registering a name again replaces the entry.
class TClassRegistry {
public:
    using TFactory = std::unique_ptr<TComponent> (*)();

    static TClassRegistry& Instance();

    void RegisterClass(const TClassInfo& info, TFactory factory);
    template <typename T> void RegisterClass() {
        RegisterClass(T::StaticClassInfo(), [] { return std::unique_ptr<TComponent>(new T()); });
    }
    void UnregisterClass(std::string_view className);

    // Nullptr when the name is not registered.
    std::unique_ptr<TComponent> CreateInstance(std::string_view className) const;
    const TClassInfo* FindClass(std::string_view className) const;
    // Every registered class, with a new instance of it.
    void ForEachClass(
        const std::function<void(const TClassInfo&, std::unique_ptr<TComponent>)>& proc) const;

private:
    struct Entry {
        const TClassInfo* Info;
        TFactory Factory;
    };
    const Entry* Find(std::string_view className) const;
    std::vector<Entry> FEntries;
};

} // namespace korvex
