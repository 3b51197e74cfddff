// The KV2200's settings list: every setting of the module, taken by name
// from the two dictionaries and arranged in sections under headings and
// feature switches. Built once when the main window opens.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "caldrin/core/request_schedule.h"
#include "caldrin/dictionary/dictionary.h"
#include "caldrin/kv2200/build_version.h"
#include "toolkit/clone/info_rows.h"
#include "toolkit/clone/item_list.h"

namespace qx::toolkit {
class QXMasterParser;
}  // namespace qx::toolkit

namespace qx::caldrin {

// How many rows of each kind the list holds (the information rows apart).
struct SettingsCounts {
    int top_level = 0;
    int headings = 0;
    int items = 0;
    int items_for_parents = 0;  // KV2200 entries without instance bytes
    int items_plain = 0;        // lookups with instance bytes, and every RV-C row
    int commands = 0;
    int clock_rows = 0;
    int criterion_flags = 0;
};

class SettingsList {
  public:
    struct Sources {
        toolkit::ItemList* list = nullptr;
        // Shows a top-level row (the window's list view adds it to its model);
        // without one the row goes to `list` alone.
        std::function<void(toolkit::Datum*)> add_row;
        Dictionary* kv2200 = nullptr;
        Dictionary* main = nullptr;
        toolkit::QXMasterParser* parser = nullptr;
        toolkit::MessageSender* scheduler = nullptr;  // takes the information and repeater requests
        const toolkit::TargetRecord* target = nullptr;
        const std::uint8_t* default_address = nullptr;
        std::string version = caldrin::kBuildVersion;
    };
    // The links a child takes under its parent: none for an unconditional link.
    using Links = std::vector<std::uint8_t>;

    explicit SettingsList(Sources sources);
    SettingsList(const SettingsList&) = delete;
    SettingsList& operator=(const SettingsList&) = delete;
    ~SettingsList();

    // Builds every section in list order. Each step that joins a list the
    // framework's threads walk takes the model lock itself.
    void Build();

    const SettingsCounts& counts() const { return counts_; }
    // Every row made, in the order made (information rows included).
    const std::vector<toolkit::Datum*>& rows() const { return made_; }
    // A feature switch of "Executive Settings" by its dictionary name.
    toolkit::Datum* Switch(const std::string& name) const;

    // The sections, in list order; public so tests can build one alone.
    void BuildExecutiveSettings();
    void BuildAcMonitorRepeatersCompressors();
    void BuildAlarmsAutoFillStatus();
    void BuildGeneratorAutoStart();
    void BuildPredictorBridgeChassis();
    void BuildClockCloneSensorsDisconnect();
    void BuildLoadSourceFloorHeat();
    void BuildGeneratorHousePredictorsInputs();
    void BuildInverterKeypadBridge();
    void BuildLoadShedding();
    void BuildOutputs();
    void BuildTanks();
    void BuildThermometersEnvironmentPump();
    void BuildSolarController();

  private:
    // Row makers: `parent` null adds a top-level row.
    toolkit::Datum* Place(toolkit::Datum* row, toolkit::Datum* parent, const Links& links);
    toolkit::Datum* Keep(std::unique_ptr<toolkit::Datum> row);
    toolkit::Datum* Heading(const std::string& text, toolkit::Datum* parent,
                            const Links& links = {});
    toolkit::Datum* Kv(const std::string& name, toolkit::Datum* parent, const Links& links = {},
                       int stage = 0);
    toolkit::Datum* KvAt(const std::string& name, InstancePattern instance, toolkit::Datum* parent,
                         const Links& links = {});
    toolkit::Datum* Rvc(const std::string& name, InstancePattern instance, toolkit::Datum* parent,
                        const Links& links = {});
    // `data`: -1 leaves the byte open (sent as 0xFF).
    toolkit::Datum* Command(const std::string& name, std::uint32_t dgn,
                            const std::vector<int>& data, toolkit::Datum* parent,
                            const Links& links = {});
    void Again(toolkit::Datum* row, toolkit::Datum* parent, const Links& links = {});
    toolkit::Datum* Registered(std::unique_ptr<toolkit::Datum> item, bool for_parents);
    std::unique_ptr<toolkit::PacketPlan> Plan(std::uint32_t dgn,
                                              const std::vector<int>& data) const;
    void ScheduleRequest(const PollRequest& request);
    // Keeps a setter or specifier that an item points at for the run.
    template <typename T, typename... Args>
    T* Own(Args&&... args) {
        auto part = std::make_shared<T>(std::forward<Args>(args)...);
        T* raw = part.get();
        parts_.push_back(std::move(part));
        return raw;
    }

    Sources s_;
    SettingsCounts counts_;
    std::vector<std::unique_ptr<toolkit::Datum>> owned_;
    std::vector<std::shared_ptr<void>> parts_;  // setters, specifiers, senders' plans
    std::vector<std::unique_ptr<TargetSender>> requests_;
    std::vector<toolkit::Datum*> made_;
    std::map<std::string, toolkit::Datum*> switches_;
    toolkit::Datum* hardcoded_io_ = nullptr;
    toolkit::InfoRows info_;
};

}  // namespace qx::caldrin
