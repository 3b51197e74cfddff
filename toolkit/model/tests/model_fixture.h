// Framework globals for model tests: the two records, the defaults, the
// shared value makers and a master parser, without a hub connection.
#pragma once

#include <memory>
#include <sstream>

#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tests/link_fixture.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/setter.h"
#include "toolkit/model/specifier.h"
#include "toolkit/values/shared_value_makers.h"

namespace qx::toolkit {

struct ModelGlobals : TestGlobals {
    explicit ModelGlobals(std::uint8_t target = 0x42)
        : target_record(target), broadcast_record(0xFF) {
        globals.target_address = target;
        globals.target_record = &target_record;
        globals.broadcast_record = &broadcast_record;
        globals.default_specifier = &default_specifier;
        globals.default_setter = &default_setter;
        globals.value_makers = makers.get();
        globals.text_value_maker = makers->VmString36Char;
        globals.default_value_maker = makers->VmPlain;
        globals.master_parser = &master;
    }

    // The log lines posted so far.
    std::vector<std::string>& Logged() {
        poster.Drain();
        return log.lines;
    }

    TargetRecord target_record;
    TargetRecord broadcast_record;
    Specifier default_specifier{&broadcast_record};
    Setter default_setter;
    std::unique_ptr<values::SharedValueMakers> makers = values::MakeSharedValueMakers();
    QXMasterParser master{nullptr};
};

// The definition lines a writer produces, joined by "\n".
template <typename Writer>
std::string DefinitionOf(Writer&& write) {
    std::ostringstream out;
    values::DefinitionStream stream(out, "\n");
    write(stream);
    return out.str();
}

}  // namespace qx::toolkit
