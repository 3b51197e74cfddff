// Parsers: the framework objects that receive the scheduler's ticks and the
// tool's frame records. Making one registers it with the hub connection;
// the worker calls it under the model lock, in the order parsers were made.
//
// The tick schedule, on a counter that runs 1..100, 0 (101 ticks of 25 ms):
// OnTick every tick; OnTick10 at remainder 2 by 10 (the heartbeat counts
// just before); OnTick40 at remainder 13 by 40; OnTick101 at counter 83.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/link/frame_record.h"
#include "toolkit/link/gui_poster.h"

class HubConnection;
class TargetRecord;

class QXParser {
  public:
    // Registers with the current globals' hub connection, if there is one.
    QXParser();
    explicit QXParser(HubConnection* hub);
    // Leaves the parser list, so a parser may end before the connection.
    virtual ~QXParser();
    QXParser(const QXParser&) = delete;
    QXParser& operator=(const QXParser&) = delete;

    virtual void OnTick() {}
    virtual void OnTick10() {}
    virtual void OnTick40() {}
    virtual void OnTick101() {}
    virtual void OnFrame(const FrameRecord& /*record*/) {}

  private:
    HubConnection* hub_;
};

// Shows the target's product identification text, and clears it when none
// has come for twelve OnTick40 calls (about 10 s).
class ProductIDParser : public QXParser {
  public:
    static constexpr std::uint32_t kProductIdDgn = 0xFEEB;

    explicit ProductIDParser(const TargetRecord& device);
    ProductIDParser(const TargetRecord& device, HubConnection* hub);

    void OnFrame(const FrameRecord& record) override { Parse(record); }
    void OnTick40() override;

    virtual void Parse(const FrameRecord& record);
    virtual void SetOutput(std::weak_ptr<TextView> output);
    virtual void ClearOutput();
    // Posts the product text to the output (on the window thread).
    virtual void ShowText();

    const std::string& product_text() const { return product_text_; }
    int countdown() const { return countdown_; }

  private:
    const TargetRecord& device_;
    std::string product_text_;
    std::weak_ptr<TextView> output_;
    int countdown_ = 0;
};
