// The clock dictionary: seven read-only entries, one per display format of
// the date and time status message (DGN 0x1FFFF), each making a clock item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "caldrin/dictionary/dictionary.h"

namespace qx::caldrin {

// Keeps the eight data bytes of the last date and time frame; stores a new
// frame only when the byte its refresh mode watches changed (mode 0 the
// second, 1 the minute, 2 the day). A frame whose minute is 0xFF is ignored.
class DatumClock : public qx::toolkit::Datum {
  public:
    DatumClock(std::string title, qx::toolkit::Specifier* specifier,
               const qx::values::ValueMaker* maker, int mode);
    void OnFrame(const qx::toolkit::FrameRecord& record) override;
    bool TakesMatchedFramesOnly() const override { return true; }
    // Back to the state without a value, all bytes 0xFF.
    void Invalidate() override;
    int mode() const { return mode_; }

  private:
    int mode_;
};

class DictEntryClock : public DictEntry {
  public:
    DictEntryClock(std::string name, const qx::values::ValueMaker* maker, int mode);
    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
    int mode() const { return mode_; }

  private:
    int mode_;
};

class ClockDictionary : public Dictionary {
  public:
    ClockDictionary();
};

std::unique_ptr<ClockDictionary> MakeClockDictionary();

}  // namespace qx::caldrin
