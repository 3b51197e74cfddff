// Frames arrive on the worker while the window thread adds, edits, reads
// and schedules items: run under ThreadSanitizer, this shows the model lock
// and the atomics cover everything both threads touch.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "model_fixture.h"
#include "toolkit/framework/hub_connection.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/model/message_sender.h"

namespace qx::toolkit {

namespace {

TEST(ModelStressTest, FramesWhileItemsAreAddedAndEdited) {
    ModelGlobals g;
    FakeHub fake;
    HubConnection::Options fast;
    fast.first_tick = std::chrono::milliseconds(1);
    fast.tick_period = std::chrono::milliseconds(1);
    fast.first_poll = std::chrono::milliseconds(1);
    auto hub = std::make_unique<HubConnection>(g.globals, "STRESS", fast);
    g.globals.hub = hub.get();
    // The master parser of the fixture has no hub; this one does.
    // Made while the worker runs, as the tool application makes them.
    std::unique_ptr<QXMasterParser> masterParser = MakeParser<QXMasterParser>(hub.get());
    std::unique_ptr<MessageSender> messageSender = MakeParser<MessageSender>(hub.get());
    QXMasterParser& master = *masterParser;
    MessageSender& sender = *messageSender;
    g.globals.master_parser = &master;
    g.globals.message_sender = &sender;
    fake.Next();
    fake.Send(hub->module_name(), mailslot::EncodeClientRegistered(9));
    hub->EnableDelivery();

    std::atomic<bool> stop{false};
    std::thread bus([&] {
        std::uint8_t n = 0;
        while (!stop.load()) {
            fake.Send(
                hub->module_name(),
                CookedRecord(0x1FF00u + (n % 16), n, {n, static_cast<std::uint8_t>(n + 1), 3, 4}));
            ++n;
            if (n % 8 == 0) {
                while (fake.Waiting() > 0)
                    fake.Next();  // what the scheduled items sent
                // About 8,000 records a second, four times a saturated bus:
                // an unpaced flood only piles up a backlog that the worker
                // drains long after the edits have stopped.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });

    std::vector<std::unique_ptr<SetByte>> setters;
    std::vector<std::unique_ptr<SpecByDGN>> specs;
    std::vector<std::unique_ptr<Datum>> items;
    std::vector<std::shared_ptr<RecordingView>> views;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int round = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            auto lock = LockModel();
            const auto dgn = ResolveDgnRef(g.broadcast_record,
                                           0x1FF00u + static_cast<std::uint32_t>(round % 16));
            specs.push_back(std::make_unique<SpecByDGN>(&g.broadcast_record, dgn));
            setters.push_back(std::make_unique<SetByte>(1, nullptr));
            items.push_back(std::make_unique<DatumByte>("item", 1, specs.back().get(),
                                                        setters.back().get(), g.makers->VmDecByte));
            views.push_back(std::make_shared<RecordingView>());
            items.back()->BindEdit(views.back());
        }
        master.AddReceiver(items.back().get());
        if (round % 50 == 0) {
            sender.Every40(items.back().get());
        }
        {
            auto lock = LockModel();
            Datum& some = *items[static_cast<std::size_t>(round) % items.size()];
            some.SetFromText(std::to_string(round % 200));
            (void)some.FormatValue();
            (void)some.IsWritePending();
            (void)some.GetRowText();
        }
        (void)master.RecentUpdates();
        if (round % 10 == 0) {
            g.poster.Drain();
        }
        ++round;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop.store(true);
    bus.join();
    hub->StopWorker();
    g.poster.Drain();
    std::int32_t updates = 0;
    for (const auto& item : items)
        updates += item->GetUpdateCount();
    EXPECT_GT(updates, 0);
    g.globals.hub = nullptr;
    g.globals.message_sender = nullptr;
    g.globals.master_parser = &g.master;
}

}  // namespace

}  // namespace qx::toolkit
