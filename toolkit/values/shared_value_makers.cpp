/*
 * Builds the shared formatters: each QX_SHARED_VALUE_MAKERS entry is made, registered under its
 * field name and stored in that field, and Find looks names up.
 */
#include "toolkit/values/shared_value_makers.h"

namespace qx::values {

ValueMaker* SharedValueMakers::Find(std::string_view name) const {
    const auto found = by_name_.find(name);
    return found != by_name_.end() ? found->second : nullptr;
}

std::unique_ptr<SharedValueMakers> MakeSharedValueMakers() {
    auto shared = std::make_unique<SharedValueMakers>();
#define QX_MAKE_SHARED(Class, Name, Args) \
    shared->Name = shared->MakeNamed(#Name, std::make_unique<Class> Args);
    QX_SHARED_VALUE_MAKERS(QX_MAKE_SHARED)
#undef QX_MAKE_SHARED
    shared->VmOffOnSelection->AddChoice("Off", 0);
    shared->VmOffOnSelection->AddChoice("On", 1);
    return shared;
}

}  // namespace qx::values
