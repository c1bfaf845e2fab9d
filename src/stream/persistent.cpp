#include "stream/persistent.h"

#include "stream/class_registry.h"

#include "platform/core/errors.h"

namespace korvex {

const TClassInfo& TPersistent::StaticClassInfo() {
    static const TClassInfo info("TPersistent", nullptr, {});
    return info;
}

const TClassInfo& TComponent::StaticClassInfo() {
    static const TClassInfo info("TComponent", &TPersistent::StaticClassInfo(),
                                 {IntProp<&TComponent::FTag>("Tag", 0)});
    return info;
}

TComponent* TComponent::ReadChild(std::unique_ptr<TComponent> child) {
    // A component that takes no children: the class is known but cannot live here.
    throw EClassNotFound(std::string("Klasse ") + std::string(child->ClassName()) +
                         " nicht gefunden");
}

std::unique_ptr<TComponent> TComponent::UnreadChild(TComponent*) {
    return nullptr;
}

} // namespace korvex
