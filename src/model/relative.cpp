#include "model/relative.h"

#include "stream/object_reader.h"

#include "platform/core/errors.h"

#include <algorithm>

namespace korvex {

const TClassInfo& TppRelative::StaticClassInfo() {
    static const TClassInfo info("TppRelative", &TComponent::StaticClassInfo(), {});
    return info;
}

TppRelative::~TppRelative() {
    FreeChildren();
}

int TppRelative::IndexOfChild(const TppRelative* child) const {
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i].get() == child)
            return int(i);
    return -1;
}

int TppRelative::Position() const {
    return FParent ? FParent->IndexOfChild(this) : -1;
}

TppRelative* TppRelative::AddChild(std::unique_ptr<TppRelative> child) {
    return InsertChild(int(FChildren.size()), std::move(child));
}

TppRelative* TppRelative::InsertChild(int index, std::unique_ptr<TppRelative> child) {
    index = std::clamp(index, 0, int(FChildren.size()));
    child->FParent = this;
    FChildren.insert(FChildren.begin() + index, std::move(child));
    return FChildren[size_t(index)].get();
}

std::unique_ptr<TppRelative> TppRelative::RemoveChild(TppRelative* child) {
    const int index = IndexOfChild(child);
    if (index < 0)
        return nullptr;
    std::unique_ptr<TppRelative> owned = std::move(FChildren[size_t(index)]);
    FChildren.erase(FChildren.begin() + index);
    owned->FParent = nullptr;
    return owned;
}

void TppRelative::FreeChildren() {
    FFreeingChildren = true;
    while (!FChildren.empty()) {
        // A page read on one core is often freed on another: the next child is fetched into
        // the cache while this one is freed.
        if (FChildren.size() >= 2)
            Prefetch(FChildren[FChildren.size() - 2].get());
        FChildren.pop_back();
    }
    FFreeingChildren = false;
}

void TppRelative::GetChildren(const std::function<void(TComponent&)>& proc) {
    for (auto& c : FChildren)
        proc(*c);
}

TppRelative* TppRelative::AttachReadChild(std::unique_ptr<TppRelative> child) {
    return AddChild(std::move(child));
}

TComponent* TppRelative::ReadChild(std::unique_ptr<TComponent> child) {
    // By the class description, which follows the C++ classes: a dynamic_cast per object read
    // costs more here.
    if (!child->ClassInfo().InheritsFrom(TppRelative::StaticClassInfo()))
        throw EClassNotFound("Klasse " + std::string(child->ClassName()) + " nicht gefunden");
    return AttachReadChild(
        std::unique_ptr<TppRelative>(static_cast<TppRelative*>(child.release())));
}

std::unique_ptr<TComponent> TppRelative::UnreadChild(TComponent* child) {
    for (size_t i = 0; i < FChildren.size(); ++i)
        if (FChildren[i].get() == child) {
            // Let the subclass unregister it (lists of clickable or updateable commands).
            return RemoveChild(FChildren[i].get());
        }
    return nullptr;
}

void TppRelative::SetChildOrder(TComponent* child, int order) {
    const int index = IndexOfChild(dynamic_cast<TppRelative*>(child));
    if (index < 0)
        return;
    std::unique_ptr<TppRelative> owned = std::move(FChildren[size_t(index)]);
    FChildren.erase(FChildren.begin() + index);
    order = std::clamp(order, 0, int(FChildren.size()));
    FChildren.insert(FChildren.begin() + order, std::move(owned));
}

void TppRelative::DefineProperties(TFiler& filer) {
    // A legacy property that older writers stored; accepted and ignored.
    filer.DefineProperty(
        "ChildType", [](TReader& r) { r.ReadInteger(); }, nullptr, false);
}

} // namespace korvex
