#include "app/startup.h"

#include "model/draw_command.h"
#include "model/relative.h"

#include "stream/class_registry.h"

#include <gtest/gtest.h>

namespace korvex {
namespace {

// Reading a page attaches its objects by their class descriptions instead of dynamic_cast, so
// each description must name the same bases as its C++ class: a class described under the
// wrong parent would be cast to what it is not.
TEST(ClassDescriptionTest, EveryRegisteredClassIsDescribedUnderItsCppBases) {
    InitializeKorvex();
    int classes = 0;
    TClassRegistry::Instance().ForEachClass(
        [&](const TClassInfo& info, std::unique_ptr<TComponent> instance) {
            ++classes;
            ASSERT_TRUE(instance) << info.ClassName();
            EXPECT_EQ(&instance->ClassInfo(), &info) << info.ClassName();
            EXPECT_EQ(info.InheritsFrom(TppRelative::StaticClassInfo()),
                      dynamic_cast<TppRelative*>(instance.get()) != nullptr)
                << info.ClassName();
            EXPECT_EQ(info.InheritsFrom(TppDrawCommand::StaticClassInfo()),
                      dynamic_cast<TppDrawCommand*>(instance.get()) != nullptr)
                << info.ClassName();
        });
    // The page, the commands of the model, the barcodes and rich text at least.
    EXPECT_GE(classes, 18);
}

} // namespace
} // namespace korvex
