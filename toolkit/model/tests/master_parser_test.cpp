#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model_fixture.h"
#include "toolkit/model/datum_kinds.h"
#include "toolkit/model/master_parser.h"
#include "toolkit/model/specifier.h"

namespace qx::toolkit {

namespace {

// An item that notes, in delivery order, each frame it takes: with its
// specifier's match for the kinds that take matched frames only, every
// frame for an item that may take any.
class Noted : public DatumByte {
  public:
    Noted(std::string name, Specifier* specifier, std::vector<std::string>& log,
          const values::ValueMaker* maker)
        : DatumByte(std::move(name), 0, specifier, maker), log_(log) {}
    void OnFrame(const FrameRecord& record) override {
        if (specifier()->Matches(record)) {
            log_.push_back(raw_title());
        }
        DatumByte::OnFrame(record);
    }

  private:
    std::vector<std::string>& log_;
};

class Watcher : public Datum {
  public:
    explicit Watcher(std::vector<std::string>& log) : Datum("watcher"), log_(log) {}
    void OnFrame(const FrameRecord& /*record*/) override { log_.push_back("watcher"); }

  private:
    std::vector<std::string>& log_;
};

class MasterParserTest : public ::testing::Test {
  protected:
    // What a walk of every item delivers the frame to, in the items' order.
    std::vector<std::string> Walk(const FrameRecord& record) const {
        std::vector<std::string> names;
        for (const Datum* item : g.master.receivers()) {
            if (item == &watcher || item->specifier()->Matches(record)) {
                names.push_back(dynamic_cast<const Noted*>(item) != nullptr ? item->raw_title()
                                                                            : "watcher");
            }
        }
        return names;
    }

    Noted& Add(std::string name, Specifier& specifier) {
        items.push_back(
            std::make_unique<Noted>(std::move(name), &specifier, log, g.makers->VmPlain));
        g.master.AddReceiver(items.back().get());
        return *items.back();
    }

    void Retarget(std::uint8_t address) {
        g.globals.target_address = address;
        TargetRecord& t = g.target_record;
        t.address = address;
        t.dgn_0ef = 0x0EF00u | address;
        t.dgn_17f = 0x17F00u | address;
        t.dgn_17e = 0x17E00u | address;
        t.dgn_17d = 0x17D00u | address;
        t.dgn_17c = 0x17C00u | address;
        t.dgn_17b = 0x17B00u | address;
        t.dgn_0ea = 0x0EA00u | address;
    }

    ModelGlobals g;
    std::vector<std::string> log;
    SpecByDGN ownStatus{&g.target_record, ResolveDgnRef(g.target_record, 0x0EF42)};
    SpecByDGN anyStatus{&g.broadcast_record, ResolveDgnRef(g.target_record, 0x1FFB7)};
    SpecByInstance secondStatus{
        &g.broadcast_record, ResolveDgnRef(g.target_record, 0x1FFB7), {Fixed(2)}, {}, 0};
    std::uint8_t liveInstance = 1;
    SpecByInstance followsValue{
        &g.broadcast_record, ResolveDgnRef(g.target_record, 0x1FFB7), {&liveInstance}, {}, 0};
    SpecByPlan answer{&g.target_record,
                      std::make_unique<PacketPlan>(ResolveDgnRef(g.target_record, 0x17E42),
                                                   std::vector<ByteRef>{Fixed(1)})};
    SpecByPlan anyFrame{&g.target_record, std::make_unique<PacketPlan>()};
    Specifier fromTarget{&g.target_record};
    SpecByDGN targetStatus{&g.target_record, ResolveDgnRef(g.target_record, 0x1FFB7)};
    Watcher watcher{log};
    std::vector<std::unique_ptr<Noted>> items;
};

// The master parser hands a frame only to the items whose DGN it has, yet
// and byte 0, yet to exactly those a walk of every item would and in the
// same order: also after the target moved (the DGNs that follow it read
// their new value), an instance that follows a value changed or was
// replaced, and an item came or went.
TEST_F(MasterParserTest, AFrameReachesExactlyTheItemsAWalkWould) {
    Add("own", ownStatus);
    Add("status", anyStatus);
    g.master.AddReceiver(&watcher);
    Add("second", secondStatus);
    Add("follows", followsValue);
    Add("answer", answer);
    Add("any", anyFrame);
    Add("target", fromTarget);

    std::vector<std::vector<std::uint8_t>> frames;
    for (const std::uint8_t source : {0x42, 0x43}) {
        for (const std::uint32_t dgn :
             {0x0EF42u, 0x0EF43u, 0x1FFB7u, 0x1FFB6u, 0x17E42u, 0x17E43u, 0x17F42u}) {
            for (const std::uint8_t first : {1, 2}) {
                frames.push_back(CookedRecord(dgn, source, {first, 0, 0, 0, 0, 0, 0, 0}));
            }
        }
    }
    const auto deliverAll = [&](const char* phase) {
        SCOPED_TRACE(phase);
        for (const std::vector<std::uint8_t>& bytes : frames) {
            const FrameRecord frame(bytes);
            log.clear();
            g.master.DeliverFrame(frame);
            EXPECT_EQ(log, Walk(frame)) << std::hex << frame.dgn() << " from " << +frame.source();
        }
    };
    deliverAll("first");
    Retarget(0x43);
    liveInstance = 2;
    deliverAll("target and instance moved");
    Add("later", targetStatus);
    deliverAll("an item added");
    items.front().reset();  // "own" goes
    deliverAll("an item gone");
    g.master.Forget(&watcher);
    deliverAll("the watcher gone");
}

}  // namespace

}  // namespace qx::toolkit
