// A module entry as the windows pass it around: the entry's list is held
// with it, so a request posted for later still finds its entry after the
// module folder was rescanned or the module browser was closed.
#pragma once

#include <cstddef>
#include <memory>

#include "hub/modules/module_manager.h"

namespace qx::hub {

struct ModuleRef {
    std::shared_ptr<const ModuleList> list;
    std::size_t index = 0;

    const Module* get() const { return list && index < list->size() ? &(*list)[index] : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
};

}  // namespace qx::hub
