/*
 * Turns the KV2200 row table into dictionary entries: Expander::Run walks rows 1 to 420 and hands
 * each EntrySpec to the caller's add callback. Straight rows pass through once, while Numbered
 * rows repeat once per instance with names filled by FormatC. The special groups (alarms,
 * thermometers, tanks, segments, current sensors, bridge addresses) also set byte and bit
 * positions or instance bytes. Alarms fills the caller's AlarmCatalog as it goes, so the catalogue
 * is complete only after the expansion. Entry order is the order of the add calls.
 */
#include "caldrin/kv2200/expansion.h"

#include <stdexcept>

#include "caldrin/kv2200/prefix.h"
#include "toolkit/values/value_text.h"

namespace qx::caldrin {

using qx::values::FormatC;

}  // namespace qx::caldrin

namespace qx::caldrin::kv2200 {
namespace {

using dict::FormatterKind;
using dict::FormatterSpec;

// Row numbers start at 1 while KV2200Rows() is indexed from 0.
const PropRow& Row(int number) {
    return KV2200Rows()[static_cast<std::size_t>(number - 1)];
}

// The plain rows without an instance.
bool HasPlainTitle(int row) {
    return row == 288 || (row >= 361 && row <= 363) || (row >= 155 && row <= 159);
}

class Expander {
  public:
    // Keeps a reference to the callback, so the std::function must outlive the Expander;
    // ExpandKV2200Rows meets this by running it within one expression.
    Expander(AlarmCatalog& catalog, const std::function<void(const EntrySpec&)>& add)
        : catalog_(catalog), add_(add) {}

    void Run();

  private:
    // The entry of row `number` for one pass: the name already made, the
    // prefix placeholders filled from `values`.
    EntrySpec Spec(int number, std::string name, const PrefixValues& values = {}) const;
    void Add(const EntrySpec& spec) const { add_(spec); }
    void Straight(int first, int last) const;
    // Rows first..last for each n, names made by "%02d" (or `format`).
    void Numbered(int first, int last, int from, int to) const;
    void Alarms() const;
    void Thermometers() const;
    void Tanks() const;
    void Segments() const;
    void CurrentSensors() const;
    void BridgeAddresses() const;

    AlarmCatalog& catalog_;
    const std::function<void(const EntrySpec&)>& add_;
};

EntrySpec Expander::Spec(int number, std::string name, const PrefixValues& values) const {
    const PropRow& row = Row(number);
    EntrySpec spec;
    spec.row = &row;
    spec.name = std::move(name);
    spec.kind = row.kind;
    spec.byte = row.byte;
    spec.bit = row.bit;
    spec.count = row.count;
    spec.formatter = row.formatter;
    // Property rows carry command and answer prefixes whose placeholders are filled from values,
    // and an unparsable prefix throws std::logic_error naming the row. Other rows carry
    // identifiers instead, read as 0 when they don't parse, and get a plain or an instance title.
    if (IsProp(row.kind)) {
        const auto answer = ParsePrefix(row.answer, values);
        const auto command = ParsePrefix(row.command, values);
        if (!answer || !command) {
            throw std::logic_error("malformed prefix in property row " + std::to_string(number));
        }
        spec.answer = *answer;
        spec.command = *command;
    } else {
        spec.status_dgn = ParseDgn(row.answer).value_or(0);
        spec.command_dgn = ParseDgn(row.command).value_or(0);
        spec.title = HasPlainTitle(number) ? dict::TitleKind::Plain : dict::TitleKind::Instance;
    }
    return spec;
}

void Expander::Straight(int first, int last) const {
    for (int number = first; number <= last; ++number) {
        Add(Spec(number, Row(number).name));
    }
}

void Expander::Numbered(int first, int last, int from, int to) const {
    // The instance is the outer loop, so all rows of one instance come out together: 103, 104, 105
    // for n = 1, then again for n = 2.
    for (int n = from; n <= to; ++n) {
        for (int number = first; number <= last; ++number) {
            Add(Spec(number, FormatC(Row(number).name, n), PrefixValues{.n = n}));
        }
    }
}

// Picks the formatter for an alarm's trigger setting from its group byte, and for groups 0x45 and
// 0xFC also from its code byte; unlisted groups use VmDecByte.
FormatterSpec TriggerFormatter(const AlarmDefinition& alarm) {
    const auto shared = [](const char* name) {
        return FormatterSpec{FormatterKind::kShared, name};
    };
    switch (alarm.GroupByte()) {
        case 0x45:
            return alarm.CodeByte() == 0xF8 || alarm.CodeByte() == 0xF7 ? shared("VmRvcPct")
                                                                        : shared("VmVdcWord");
        case 0x47:
            return shared("VmVdcWord");
        case 0x48:
            return shared("VmRvcPct");
        case 0x4F:
            return FormatterSpec{FormatterKind::kSelection, "ValueMakerKV2200Shoreline"};
        case 0x58:
            return shared("VmTempFWord");
        case 0xFC:
            if (alarm.CodeByte() == 0xFA) {
                return shared("VmRvcPct");
            }
            return alarm.CodeByte() == 0xF7 ? shared("VmMinWord") : shared("VmDecByte");
        default:
            return shared("VmDecByte");
    }
}

void Expander::Alarms() const {
    // The catalogue is filled here, during the expansion, and its indices are the alarm numbers
    // put into the names.
    FillAlarmCatalog(catalog_);
    for (std::size_t n = 0; n < catalog_.Size(); ++n) {
        const AlarmDefinition& alarm = catalog_.At(n);
        const PrefixValues values{.code = alarm.CodeByte(), .group = alarm.GroupByte()};
        const FormatterSpec trigger = TriggerFormatter(alarm);
        // Settings rows 151 and 153 go to the first 25 alarms except index 21, which gets row 152
        // instead; index 28 alone gets row 154. Rows 150 and 155..159 go to every alarm.
        const bool settings = n < 25 && n != 21;
        const auto add = [&](int number, std::string name, bool with_trigger) {
            EntrySpec spec = Spec(number, std::move(name), values);
            if (with_trigger) {
                spec.formatter = trigger;
            }
            // State rows 155 and above carry the alarm's code and group bytes as instance bytes.
            if (number >= 155) {
                spec.instance_bytes = {alarm.CodeByte(), alarm.GroupByte()};
            }
            Add(spec);
        };
        const int number = static_cast<int>(n);
        add(150, alarm.text, false);
        if (settings) {
            add(151, FormatC(Row(151).name, number), true);
        }
        if (n == 21) {
            add(152, FormatC(Row(152).name, number), true);
        }
        if (settings) {
            add(153, FormatC(Row(153).name, number), false);
        }
        if (n == 28) {
            add(154, FormatC(Row(154).name, number), true);
        }
        for (int state = 155; state <= 159; ++state) {
            add(state, FormatC(Row(state).name, number), false);
        }
    }
}

void Expander::Thermometers() const {
    for (int n = 1; n <= 4; ++n) {
        EntrySpec kind = Spec(214, FormatC(Row(214).name, n), PrefixValues{.n = n});
        // Two thermometers per byte, one nibble each: n = 1 and 2 use byte 5 bits 0 and 4, while n
        // = 3 and 4 use byte 6.
        kind.byte = 5 + (n - 1) / 2;
        kind.bit = 4 * ((n - 1) % 2);
        Add(kind);
        for (int number = 215; number <= 217; ++number) {
            Add(Spec(number, FormatC(Row(number).name, n), PrefixValues{.n = n}));
        }
    }
}

void Expander::Tanks() const {
    static constexpr const char* kTanks[] = {"Fresh", "Black", "Gray", "LPG"};
    for (int n = 0; n <= 3; ++n) {
        const PrefixValues values{.n = n};
        const auto add = [&](int number) {
            Add(Spec(number, std::string(kTanks[n]) + Row(number).name, values));
        };
        // Only the fourth tank gets rows 228..230 and 233..235, and the other three get row 231
        // instead; all four get rows 232 and 236.
        if (n == 3) {
            add(228);
            add(229);
            add(230);
        } else {
            add(231);
        }
        add(232);
        if (n == 3) {
            add(233);
            add(234);
            add(235);
        }
        add(236);
    }
}

void Expander::Segments() const {
    for (int n = 0; n <= 95; ++n) {
        // q is n rounded down to a multiple of 4, so each group of four shares it, with bytes 3..6
        // within the group. Example: n = 37 gives q = 36, name fields 37, 9 and 15, and byte 4.
        const int q = 4 * (n / 4);
        EntrySpec spec =
            Spec(291, FormatC(Row(291).name, n, n / 4, (n % 4) * 15), PrefixValues{.q = q});
        spec.byte = 3 + n % 4;
        Add(spec);
    }
}

void Expander::CurrentSensors() const {
    for (int n = 0; n <= 2; ++n) {
        const PrefixValues values{.n = n};
        EntrySpec kind = Spec(388, FormatC(Row(388).name, n + 1), values);
        // Two sensors per byte: n = 0 is byte 3 bit 0, n = 1 is byte 3 bit 4 and n = 2 is byte 4
        // bit 0; names count from 1.
        kind.byte = 3 + n / 2;
        kind.bit = 4 * (n % 2);
        Add(kind);
        for (int number = 389; number <= 393; ++number) {
            Add(Spec(number, FormatC(Row(number).name, n + 1), values));
        }
    }
}

void Expander::BridgeAddresses() const {
    for (int n = 0; n <= 11; ++n) {
        const int number = n < 6 ? 419 : 420;
        EntrySpec spec = Spec(number, FormatC(Row(number).name, n + 1));
        // Addresses 1..6 use row 419 and addresses 7..12 use row 420, each set covering bytes
        // 2..7.
        spec.byte = n < 6 ? n + 2 : n - 4;
        Add(spec);
    }
}

void Expander::Run() {
    // Each row from 1 to 420 is reached, and the blocks come in ascending row order.
    Straight(1, 102);
    Numbered(103, 105, 1, 12);  // inputs
    Straight(106, 106);
    Numbered(107, 110, 1, 60);  // input actions
    Numbered(111, 136, 1, 8);   // outputs
    Straight(137, 148);
    // Row 149 passes through once, but with criterion 3.
    EntrySpec deadband = Spec(149, Row(149).name);
    deadband.criterion = 3;
    Add(deadband);
    Alarms();  // rows 150 to 159
    Straight(160, 202);
    Numbered(203, 213, 1, 15);  // managed loads
    Thermometers();             // rows 214 to 217
    Straight(218, 227);
    Tanks();  // rows 228 to 236
    Straight(237, 290);
    Segments();  // row 291
    Straight(292, 370);
    Numbered(371, 372, 1, 40);  // DC dimmer channels
    Straight(373, 387);
    CurrentSensors();  // rows 388 to 393
    Straight(394, 418);
    BridgeAddresses();  // rows 419 and 420
}

}  // namespace

// The Expander lives only for this call, while `add` is still valid.
void ExpandKV2200Rows(AlarmCatalog& catalog, const std::function<void(const EntrySpec&)>& add) {
    Expander(catalog, add).Run();
}

}  // namespace qx::caldrin::kv2200
