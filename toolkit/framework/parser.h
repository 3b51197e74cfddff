// Parsers: the framework objects that receive the scheduler's ticks and the
// tool's frame records. A parser joins its hub connection's list once it is
// whole: MakeParser makes it and then joins it (a final class may instead
// call JoinHub at the end of its own constructor). The framework's worker
// may walk the list at any moment, so a parser that joined from its base's
// constructor could be called while its own members are still being made.
// The worker calls the parsers under the model lock, in the order they
// joined.
//
// The tick schedule, on a counter that runs 1..100, 0 (101 ticks of 25 ms):
// OnTick every tick; OnTick10 at remainder 2 by 10 (the heartbeat counts
// just before); OnTick40 at remainder 13 by 40; OnTick101 at counter 83.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "rvc/j1939.h"
#include "toolkit/framework/frame_record.h"
#include "toolkit/framework/gui_poster.h"

namespace qx::toolkit {

class HubConnection;
class TargetRecord;

class QXParser {
  public:
    // The hub connection it is to join: the current globals' one, if there
    // is one, or `hub` (none when null).
    QXParser();
    explicit QXParser(HubConnection* hub);
    // Leaves the parser list, so a parser may end before the connection.
    virtual ~QXParser();
    QXParser(const QXParser&) = delete;
    QXParser& operator=(const QXParser&) = delete;

    // Joins the connection's list, after the parsers that joined before;
    // call it once the object is whole. A second call does nothing.
    void JoinHub();
    // Leaves the list: the worker does not call it once this returns.
    void LeaveHub();
    bool joined() const;
    // The connection's end: a parser that outlives it forgets it, so its
    // own end touches nothing freed. Called by ~HubConnection.
    void DetachFromHub(const HubConnection* hub);

    virtual void OnTick() {}
    virtual void OnTick10() {}
    virtual void OnTick40() {}
    virtual void OnTick101() {}
    virtual void OnFrame(const FrameRecord& /*record*/) {}

  private:
    // Under the model lock: the connection may end on another thread than
    // the parser.
    HubConnection* hub_;
    bool joined_ = false;
};

// Makes a parser and then joins it to its connection: the worker never sees
// one half made.
template <class P, class... Args>
std::unique_ptr<P> MakeParser(Args&&... args) {
    auto parser = std::make_unique<P>(std::forward<Args>(args)...);
    parser->JoinHub();
    return parser;
}

// Takes a parser off its connection, then destroys it: leaving only in
// ~QXParser would let the worker call into a parser whose derived part is
// already gone.
template <class P>
void ReleaseParser(std::unique_ptr<P>& parser) {
    if (parser != nullptr) {
        parser->LeaveHub();
        parser.reset();
    }
}

// Shows the target's product identification text, and clears it when none
// has come for twelve OnTick40 calls (about 10 s).
class ProductIDParser : public QXParser {
  public:
    static constexpr std::uint32_t kProductIdDgn = j1939::kDgnProductId;

    explicit ProductIDParser(const TargetRecord& device);
    ProductIDParser(const TargetRecord& device, HubConnection* hub);

    void OnFrame(const FrameRecord& record) override { Parse(record); }
    void OnTick40() override;

    virtual void Parse(const FrameRecord& record);
    virtual void SetOutput(std::weak_ptr<TextView> output);
    virtual void ClearOutput();
    // Posts the product text to the output (on the window thread).
    virtual void ShowText();

    int countdown() const { return countdown_; }

  private:
    const TargetRecord& device_;
    std::string product_text_;
    std::weak_ptr<TextView> output_;
    int countdown_ = 0;
};

}  // namespace qx::toolkit
