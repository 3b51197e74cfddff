/*
 * Builds the clock dictionary and its items. The constructor pairs each of the seven clock
 * formatters with a refresh mode and adds one entry per pair. Each entry's MakeDatum makes a
 * DatumClock that listens to the date and time DGN on the broadcast record, resolved through a
 * specifier kept in the shared store. Each item holds the last eight bytes it stored.
 * MakeClockDictionary constructs the dictionary and only then attaches it.
 */
#include "caldrin/dictionary/clock_dictionary.h"

#include "caldrin/dictionary/clock_formatters.h"
#include "caldrin/dictionary/dictionary_formatters.h"
#include "rvc/mailslot_protocol.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/specifier.h"

using namespace qx::toolkit;
using namespace qx::values;

namespace qx::caldrin {

namespace {

constexpr std::uint32_t kDateTimeDgn = 0x1FFFF;

}  // namespace

DatumClock::DatumClock(std::string title, Specifier* specifier, const ValueMaker* maker, int mode)
    : Datum(std::move(title), specifier, maker), mode_(mode) {
    // All bytes 0xFF is the state with no value. Month 0xFF fails the formatters' date check and
    // minute 0xFF fails their time check, so every format then shows its dashes.
    value_.assign(8, 0xFF);
}

void DatumClock::OnFrame(const FrameRecord& record) {
    if (!specifier_->Matches(record)) {
        return;
    }
    std::uint8_t data[8];
    for (std::size_t i = 0; i < 8; ++i) {
        data[i] = record.Data(i);
    }
    // A frame with no minute is dropped before it is counted or stamped, so it never refreshes the
    // item.
    if (data[clock_byte::kMinute] == 0xFF) {
        return;
    }
    ++update_count_;
    Stamp();
    std::size_t watched = 0;
    // The watched index follows clock_byte: mode 0 watches the second (6), mode 1 the minute (5),
    // mode 2 the day (2). An unknown mode still counts and stamps the frame, but never stores it.
    switch (mode_) {
        case 0:
            watched = 6;
            break;
        case 1:
            watched = 5;
            break;
        case 2:
            watched = 2;
            break;
        default:
            return;
    }
    // Example: in mode 1, a frame that differs only in its second is counted but not stored. The
    // shown seconds stay those of the frame that last changed the minute.
    if (data[watched] == value_[watched]) {
        return;
    }
    value_.assign(data, data + 8);
    MarkChanged();
}

void DatumClock::Invalidate() {
    value_.assign(8, 0xFF);
    MarkChanged();
}

DictEntryClock::DictEntryClock(std::string name, const ValueMaker* maker, int mode)
    : DictEntry(std::move(name), Globals().broadcast_record, kDateTimeDgn, 0, maker, 0,
                &dict::FormatTitlePlain),
      mode_(mode) {}

std::unique_ptr<Datum> DictEntryClock::MakeDatum(InstancePattern) {
    Specifier* specifier = KeepModelObject(
        std::make_unique<SpecByDGN>(device_, ResolveDgnRef(*device_, kDateTimeDgn)));
    auto item = std::make_unique<DatumClock>(name_, specifier, maker_, mode_);
    FinishItem(*item);
    return item;
}

ClockDictionary::ClockDictionary() {
    struct Row {
        const char* name;
        std::unique_ptr<ValueMaker> maker;
        int mode;
    };
    Row rows[] = {
        {"Clock_2400", std::make_unique<ValueMakerClock_2400>(), 1},
        {"Clock_1200XM", std::make_unique<ValueMakerClock_1200XM>(), 1},
        {"Clock_240000", std::make_unique<ValueMakerClock_240000>(), 0},
        {"Clock_120000XM", std::make_unique<ValueMakerClock_120000XM>(), 0},
        {"Clock_DOWMONDDYYYY", std::make_unique<ValueMakerClock_DOWMONDDYYYY>(), 2},
        {"Clock_MMDDYY", std::make_unique<ValueMakerClock_MMDDYY>(), 2},
        {"Clock_All", std::make_unique<ValueMakerClockAll>(), 0},
    };
    for (Row& row : rows) {
        // The formatter store takes ownership; each entry keeps only the returned pointer.
        const ValueMaker* maker = dict::KeepFormatter(std::move(row.maker));
        AddEntry(NewEntry<DictEntryClock>(row.name, maker, row.mode));
    }
}

std::unique_ptr<ClockDictionary> MakeClockDictionary() {
    auto dictionary = std::make_unique<ClockDictionary>();
    dictionary->Attach();
    return dictionary;
}

}  // namespace qx::caldrin
