// Records from the hub as a module program's framework reads them from its
// slot: each input is a run of records written to the program's own slot
// and taken by the framework's poll, which hands them to the product
// identification parser, the master parser's data items (one for every
// name of the main, KV2200 and clock dictionaries, instances 1 to 3) and the
// main dictionary's frame descriptions. Every item that took a value is formatted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "caldrin/dictionary/clock_dictionary.h"
#include "caldrin/dictionary/main_dictionary.h"
#include "caldrin/dictionary/standalone_globals.h"
#include "caldrin/kv2200/kv2200_dictionary.h"
#include "fuzz/fuzz_check.h"
#include "platform/mailslot.h"
#include "toolkit/framework/gui_poster.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/parser.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/master_parser.h"

using namespace qx::caldrin;

using namespace qx::toolkit;

using fuzz::Check;
using qx::platform::MailslotReader;
using qx::platform::MailslotWriter;

namespace {

struct Shown : TextView {
    void SetText(const std::string& text) override { Check(text.size() <= 4 * 1785); }
};

struct Framework {
    static HubConnection::Options Manual() {
        HubConnection::Options options;
        options.start_worker = false;
        return options;
    }

    Framework() {
        setenv("QX_MAILSLOT_DIR", fuzz::Folder().c_str(), 1);
        hubSlot = MailslotReader::Create(qx::mailslot::kServerSlotName);
        Check(hubSlot != nullptr);
        standalone.globals.poster = &poster;
        standalone.globals.master_parser = &master;
        hub = std::make_unique<HubConnection>(standalone.globals, "FUZZ", Manual());
        Check(hub->state() == HubConnection::kRegistered);
        standalone.globals.hub = hub.get();
        own = MailslotWriter::Open(qx::mailslot::ClientSlotName(hub->module_name()));
        Check(own != nullptr);
        hub->EnableDelivery();
        product = std::make_unique<ProductIDParser>(standalone.target, hub.get());
        product->SetOutput(shown);
        dictionary = InstallMainDictionary(standalone.globals);
        dictionary->SetDescribeFrames(true);
        kv2200 = MakeKV2200Dictionary();
        clock = MakeClockDictionary();
        static const std::uint8_t one = 1, two = 2, three = 3;
        for (Dictionary* from :
             {static_cast<Dictionary*>(dictionary.get()), static_cast<Dictionary*>(kv2200.get()),
              static_cast<Dictionary*>(clock.get())}) {
            for (const auto& [name, entry] : from->names()) {
                items.push_back(from->Lookup(name, {&one, &two, &three}));
                master.AddReceiver(items.back().get());
            }
        }
        counts.assign(items.size(), 0);
        hub->AddParser(&master);
    }

    StandaloneGlobals standalone{0x42};
    ManualPoster poster;
    QXMasterParser master{nullptr};
    std::unique_ptr<MailslotReader> hubSlot;
    std::unique_ptr<HubConnection> hub;
    std::unique_ptr<MailslotWriter> own;
    std::shared_ptr<Shown> shown = std::make_shared<Shown>();
    std::unique_ptr<ProductIDParser> product;
    std::unique_ptr<MainDictionary> dictionary;
    std::unique_ptr<KV2200Dictionary> kv2200;
    std::unique_ptr<ClockDictionary> clock;
    std::vector<std::unique_ptr<Datum>> items;
    std::vector<std::int32_t> counts;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Framework* framework = new Framework;  // lives to the end of the run
    std::size_t at = 0;
    // Each record: its length (2 bytes, low first, at most 2047), then its
    // bytes.
    while (size - at >= 2) {
        const std::size_t length = (data[at] | data[at + 1] << 8) % 2048;
        at += 2;
        const std::size_t taken = std::min(length, size - at);
        // An unregistration ends the session for good (the link's tests
        // cover that); the rest of the run needs the session.
        if (taken > 0 && data[at] != qx::mailslot::kClientUnregistered) {
            Check(framework->own->Write(data + at, taken) == qx::platform::SlotError::None);
        }
        at += taken;
        framework->hub->Poll();
    }
    framework->poster.Drain();
    while (framework->hubSlot->Read()) {
    }
    Check(framework->hub->state() == HubConnection::kRegistered ||
          framework->hub->state() == HubConnection::kConnected);
    DescriptionList descriptions;
    (void)framework->dictionary->TakeDescriptions(descriptions);
    for (std::size_t i = 0; i < framework->items.size(); ++i) {
        Datum& item = *framework->items[i];
        if (item.GetUpdateCount() != framework->counts[i]) {
            framework->counts[i] = item.GetUpdateCount();
            (void)item.FormatValue();
            (void)item.GetRowText();
        }
    }
    framework->master.PollAges();
    framework->product->OnTick40();
    return 0;
}
