// Framework globals for a program that builds dictionaries without a hub
// connection (the dictionary dump, the benchmark): target and broadcast
// records, the defaults, the shared formatters and the dictionary
// formatters. Current while the object lives.
#pragma once

#include <cstdint>

#include "caldrin/dictionary/dictionary_formatters.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/setter.h"
#include "toolkit/model/specifier.h"
#include "toolkit/values/shared_value_makers.h"

namespace qx::caldrin {

struct StandaloneGlobals {
    explicit StandaloneGlobals(std::uint8_t target_address = 0x42)
        : scope(globals), target(target_address) {
        globals.target_address = target_address;
        globals.target_record = &target;
        globals.broadcast_record = &broadcast;
        globals.default_specifier = &default_specifier;
        globals.default_setter = &default_setter;
        globals.value_makers = makers;
        globals.text_value_maker = makers->VmString36Char;
        globals.default_value_maker = makers->VmPlain;
        dict::StartDictionaryFormatters(*makers);
    }

    // The dictionary formatters refer to the first shared set for the rest
    // of the process, so it is never freed.
    static qx::values::SharedValueMakers* Makers() {
        static qx::values::SharedValueMakers* shared =
            qx::values::MakeSharedValueMakers().release();
        return shared;
    }

    qx::toolkit::ToolGlobals globals;
    qx::toolkit::ScopedGlobals scope;
    qx::toolkit::TargetRecord target;
    qx::toolkit::TargetRecord broadcast{0xFF};
    qx::toolkit::Specifier default_specifier{&broadcast};
    qx::toolkit::Setter default_setter;
    qx::values::SharedValueMakers* makers = Makers();
};

}  // namespace qx::caldrin
