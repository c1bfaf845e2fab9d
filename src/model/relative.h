#pragma once

#include "model/page_storage.h"
#include "stream/persistent.h"

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace korvex {

// A component that keeps an ordered list of child objects and knows its parent. Children are
// owned: freeing a parent frees them, from last to first.
class TppRelative : public TComponent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    ~TppRelative() override;

    // Pages and draw commands read from an archive share blocks of memory (page_storage.h).
    // Over-aligned classes take the heap's aligned memory.
    static void* operator new(std::size_t size) { return TPageStorage::Allocate(size); }
    static void operator delete(void* memory) noexcept { TPageStorage::Free(memory); }
    static void* operator new(std::size_t size, std::align_val_t alignment) {
        return ::operator new(size, alignment);
    }
    static void operator delete(void* memory, std::align_val_t alignment) noexcept {
        ::operator delete(memory, alignment);
    }

    TppRelative* Parent() const { return FParent; }
    int ChildCount() const { return int(FChildren.size()); }
    TppRelative* Child(int index) const { return FChildren[size_t(index)].get(); }
    int IndexOfChild(const TppRelative* child) const;
    // Position among the parent's children, -1 when not placed.
    int Position() const;

    TppRelative* AddChild(std::unique_ptr<TppRelative> child);
    TppRelative* InsertChild(int index, std::unique_ptr<TppRelative> child);
    // Detaches a child without freeing it; null when it is not a child of this object.
    std::unique_ptr<TppRelative> RemoveChild(TppRelative* child);
    void FreeChildren();
    bool FreeingChildren() const { return FFreeingChildren; }
    // Asks the processor to fetch an object (about a text command's size) into this core's
    // cache, for when it was built on another core and is used next.
    static void Prefetch(const TppRelative* object) {
        const auto* bytes = reinterpret_cast<const char*>(object);
        for (size_t line = 0; line < 1024; line += 64)
            __builtin_prefetch(bytes + line);
    }

    // Object stream
    void GetChildren(const std::function<void(TComponent&)>& proc) override;
    TComponent* ReadChild(std::unique_ptr<TComponent> child) override;
    std::unique_ptr<TComponent> UnreadChild(TComponent* child) override;
    void SetChildOrder(TComponent* child, int order) override;
    void DefineProperties(TFiler& filer) override;

protected:
    // Called for every child read from a stream; attaches it. The default appends.
    virtual TppRelative* AttachReadChild(std::unique_ptr<TppRelative> child);

private:
    std::vector<std::unique_ptr<TppRelative>> FChildren;
    TppRelative* FParent = nullptr;
    bool FFreeingChildren = false;
};

} // namespace korvex
