// The framework globals a definition loads into (target 17, a master
// parser and a scheduler), the fan controller's definition file, and a
// stand-in hub for the frames the items send.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "quexkit2/core/module_definition.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/model/message_sender.h"
#include "toolkit/model/tests/model_fixture.h"

namespace qx::quexkit2::test {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kTarget = 17;

// The made-up fan controller's definition.
inline const char* const kFanController = R"(; fan controller
SOURCEADDRESS F9
SETREBOOT REBOOT_AT_COMPLETION
KEY "Live values"
REP 8 "Supply voltage" "%.2f V" "" "0EFF9:81 [B2]" 0.05 0
REP 2 "Fault" "" "0EFF9:81 [B37]" "Yes" "No"
CMD "Settings" 20000 00 00 00 00 00 00 00 00
SET 8 "Fan mode" "#0=Off#1=Low#2=High" "0EF## 02 2" "0EFF9:82 [B2]" 1 0
SETKEY 2 "Heater enable" "0EF## 03 2.1" "0EFF9:83 [B21]" "On" "Off"
SET 16 "Run time" "%.0f min" "1FEF0 01 2" "1FEF1:01 [B2]" 1 0
SET 48 "Unit name" "0EF## 05 00 3" "0EFF9:85"
INST "Run time" "1FEF1 [B1]"
CMD "Restore defaults" 0EF## 06 01 FF FF FF FF FF FF
SEND5 FF 0EF## 80 FF FF FF FF FF FF FF
)";

struct DefinitionGlobals : toolkit::ModelGlobals {
    DefinitionGlobals() : toolkit::ModelGlobals(kTarget) {}
};

class DefinitionTest : public ::testing::Test {
  protected:
    // Loads `text` into a fresh definition.
    // The master parser and the scheduler point into the definition, so
    // each load gets fresh ones.
    ModuleDefinition& Load(const std::string& text) {
        master = std::make_unique<toolkit::QXMasterParser>(nullptr);
        scheduler = std::make_unique<toolkit::MessageSender>(nullptr);
        g.globals.master_parser = master.get();
        g.globals.message_sender = scheduler.get();
        definition = std::make_unique<ModuleDefinition>();
        std::istringstream in(text);
        LoadModuleDefinition(in, *definition);
        return *definition;
    }
    std::vector<std::string> Titles(DefinitionList list) const {
        std::vector<std::string> titles;
        for (toolkit::Datum* row : definition->rows(list)) {
            titles.push_back(row->GetTitle());
        }
        return titles;
    }
    toolkit::Datum& Row(const std::string& title) {
        toolkit::Datum* row = definition->FindItem(DefinitionList::kSettings, title);
        if (row == nullptr) {
            row = definition->FindItem(DefinitionList::kReport, title);
        }
        EXPECT_NE(row, nullptr) << title;
        return *row;
    }
    // Hands a cooked frame from `source` to every receiver.
    void Receive(std::uint32_t dgn, std::uint8_t source, Bytes data) {
        master->DeliverFrame(
            toolkit::FrameRecord(toolkit::CookedRecord(dgn, source, std::move(data))));
    }

    DefinitionGlobals g;
    std::unique_ptr<toolkit::QXMasterParser> master;
    std::unique_ptr<toolkit::MessageSender> scheduler;
    std::unique_ptr<ModuleDefinition> definition;
};

// A hub connection of `globals`, registered and connected, whose writes
// `fake` reads; it is the globals' hub while it lives.
struct ConnectedHub {
    explicit ConnectedHub(toolkit::ToolGlobals& globals) : globals_(globals) {
        toolkit::HubConnection::Options options;
        options.start_worker = false;
        hub = std::make_unique<toolkit::HubConnection>(globals, "QUEXKIT2", options);
        globals.hub = hub.get();
        fake.Next();  // the registration
        fake.Send(hub->module_name(), mailslot::EncodeClientRegistered(1));
        hub->Poll();
    }
    ~ConnectedHub() { globals_.hub = nullptr; }

    toolkit::ToolGlobals& globals_;
    toolkit::FakeHub fake;
    std::unique_ptr<toolkit::HubConnection> hub;
};

// A connected hub connection whose writes a FakeHub reads.
class HubDefinitionTest : public DefinitionTest {
  protected:
    ConnectedHub connected{g.globals};
    toolkit::FakeHub& fake = connected.fake;
    std::unique_ptr<toolkit::HubConnection>& hub = connected.hub;
};

}  // namespace qx::quexkit2::test
