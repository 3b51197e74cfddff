// Report items: one PX300 parameter each. An item knows where its value
// travels on the bus (monitor spec), how a new value is sent (command spec),
// how its raw value reads as text (format, scale, offset) and which value is
// waiting to be set in the module (the pending text).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rvc/field.h"
#include "toolkit/link/quiet_watch.h"
#include "vontar/items/context.h"

namespace qx::vontar {

enum class ItemKind {
    kItem,
    kByteBase,
    kByte,
    kToggleByte,
    kIOPin,
    k3bit,
    k5bit,
    k6bit,
    kNibble,
    kFlag,
    kWord,
    kTemp,
    kIP,
    kString,
    kPassword,
    kSixCharString,
    kAction,
    kSetClock,
};

// One frame to send from the tool's address: what a SendFromAddressRequest
// carries besides the source.
struct CommandFrame {
    std::uint32_t dgn = 0x1FFFF;
    std::uint8_t priority = 6;
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(8, 0xFF);
};

enum class BuildResult {
    kBuilt,
    kOutOfRange,  // the value has no raw value the field can carry
    kNone,        // the item builds no command
};

// What became of a requested change.
enum class ChangeResult {
    kSent,
    kIgnored,      // "N/A", or an item that takes no text
    kNotWritable,  // no command the hub would send
    kOutOfRange,
};

inline constexpr std::string_view kOutOfRangeText = "Value out of range";
inline constexpr std::string_view kNoConfigurationText = "No Configuration Available";

class ReportItem {
  public:
    ReportItem(VontarContext& context, std::string name, std::string format,
               std::string commandSpec, std::string monitorSpec, int commandLength);
    virtual ~ReportItem() = default;
    ReportItem(const ReportItem&) = delete;
    ReportItem& operator=(const ReportItem&) = delete;

    virtual ItemKind Kind() const { return ItemKind::kItem; }

    // ---- Texts ----
    virtual std::string DisplayText();
    virtual std::string ValueText() const { return {}; }
    virtual std::string RowText();
    virtual std::string NormalizeNumber(std::string_view text) const;

    // ---- Values ----
    virtual void DecodeFrame(std::span<const std::uint8_t> /*data*/) {}
    // Forgets the module's value: the item shows it as not available until
    // the module reports it again (a "no data" report does the same).
    virtual void InvalidateValue(qx::toolkit::NotCurrent why) { state_.Lost(why); }
    // Whether the module has reported a value yet.
    virtual bool HasValue() const { return false; }
    // The value as the program knows it: current, or not since a named
    // reason (never heard, silence, a "no data" answer, a restart, the hub
    // gone), and when the module last answered for it.
    const qx::toolkit::ValueState& State() const { return state_; }
    virtual std::uint8_t GetCurrentByte() const { return 0xFF; }

    // The value text with as many decimals as it takes to give back the raw
    // value the module reports: what a clone file carries.
    virtual std::string ExactValueText() const { return ValueText(); }
    // Whether the module's last report is the value the text names, read as
    // a pending text would be; nothing pending changes.
    bool Reports(std::string_view text);
    // Drops the pending value: it is not sent again.
    void CancelPending() {
        pendingText_.clear();
        pendingRaw_.reset();
    }
    // The number of the last frame the item took (DispatchFrame counts them).
    void MarkHeard(std::uint64_t frame) { state_.Answered(frame); }
    std::uint64_t HeardFrame() const { return state_.answered(); }
    // "lowest to highest" as the item shows them; empty without a number
    // format.
    virtual std::string RangeText() const { return {}; }
    // Why a change was refused ("Value out of range: 0 to 253"); empty when
    // it was not.
    std::string RefusalText(ChangeResult result) const;
    // The same as a box says it, ending with what became of the value.
    std::string BoxRefusalText(ChangeResult result) const;

    // ---- Changing a setting ----
    virtual bool IsChanged() { return false; }
    virtual BuildResult BuildCommand(std::string_view text, CommandFrame& frame) const;
    virtual void Configure();
    virtual void SetPendingText(std::string_view text);
    virtual bool IsAtPending();
    virtual void SendPending();

    // ---- Clone file ----
    virtual bool WritesCloneBlock() const { return true; }
    // The format line's text: the format as given, or a flag's option list.
    virtual std::string CloneFormat() const { return format_; }

    // The command frame for a value text; for a value the field cannot carry,
    // the command's own bytes with the field left as they give it.
    CommandFrame FrameFor(std::string_view text) const;

    // Sets the pending text and sends it, unless the item cannot command the
    // module or the value has no raw value; then the pending text stays as
    // it was and nothing is sent.
    ChangeResult RequestChange(std::string_view text);
    // A value typed in the Change Setting box: sent exactly as typed, or
    // refused with the reason in the box and nothing sent. For a number
    // format it must be one number, optionally with the format's unit,
    // inside the range and one the field holds (for a value the field would
    // round, the box names the nearest it holds).
    virtual ChangeResult RequestTypedChange(std::string_view text);
    // Writable: a command DGN the hub transmits (a command text that was
    // stored without being parsed leaves none).
    bool IsWritable() const;

    // ---- Specs ----
    void ParseSpecs(std::string format, std::string commandSpec, std::string monitorSpec,
                    int commandLength);
    // Re-targets the item. The same arguments again change nothing; a new
    // parse keeps a staged value unless the command or the instance moved.
    void Respecify(std::string format, std::string commandSpec, std::string monitorSpec,
                   float scale, float offset, int commandLength);
    // Stores new spec texts and the instance in the fixed first bytes
    // without parsing (the climate page follows its thermostats this way).
    void RetargetFixed(std::string commandSpec, std::string monitorSpec, std::uint8_t instance);
    // The item whose value is this one's instance (the channel a thermostat
    // follows): while that value is not current nothing is sent, for the
    // instance it would go to is not known (0xFF would address every one).
    void FollowInstanceOf(const ReportItem* source) { instanceFrom_ = source; }
    bool InstanceCurrent() const { return instanceFrom_ == nullptr || instanceFrom_->HasValue(); }
    // Whether its setting may go out now: while a refusal that could answer
    // several writes on its DGN is open, they go one at a time, so that the
    // next refusal names one.
    bool SettingMayGo() const;
    void RestoreFixedBytes();
    bool MatchesInstance(std::span<const std::uint8_t> data) const;

    // ---- Names ----
    void SetLabel(std::string label) { label_ = std::move(label); }
    const std::string& GetLabel() const { return label_; }
    std::string LabelText(bool withMarker);
    const std::string& PaddedName() const { return paddedName_; }
    std::string Name() const;

    // ---- Fields ----
    const std::string& Format() const { return format_; }
    const std::string& CommandSpec() const { return commandSpec_; }
    const std::string& MonitorSpec() const { return monitorSpec_; }
    const std::string& PendingText() const { return pendingText_; }
    float Scale() const { return scale_; }
    float Offset() const { return offset_; }
    std::uint32_t MonitorDgn() const { return monitorDgn_; }
    std::uint32_t CommandDgn() const { return commandDgn_; }
    std::uint8_t MonitorByte() const { return monitorByte_; }
    std::uint8_t MonitorBit() const { return monitorBit_; }
    std::uint8_t CommandByte() const { return commandByte_; }
    std::uint8_t CommandBit() const { return commandBit_; }
    const std::vector<std::uint8_t>& InstanceBytes() const { return instanceBytes_; }
    const std::vector<std::uint8_t>& CommandData() const { return commandData_; }

  protected:
    bool HasNumberFormat() const;
    // The specs, the format, the scale or the offset changed: an item that
    // describes its value from them describes it again.
    virtual void Described() {}
    // What RequestChange does past its common checks (a command the hub
    // sends, a text other than "N/A"): by default the text is built into a
    // command as it is, made pending and sent.
    virtual ChangeResult RequestText(std::string_view text);
    // The list row: the name after a "*" while a written value is still
    // pending (a blank once the module reports it), then `value`.
    std::string MarkedRow(const std::string& value);
    // Shows the box for a change the item refused.
    void ReportRefusal(ChangeResult result) const;

    // The Change Setting box: false on Cancel or for a read-only item, and
    // false too for an OK on a box left as it opened over a value the module
    // reported: a box opened only to look sends nothing.
    bool AskForValue(ChangeSettingTexts& texts);
    // Configure's first step: false, after the "No Configuration Available"
    // box, for an item that cannot command the module.
    bool ConfigureAllowed() const;
    // The Change Setting box for a number: the value shown, its number part
    // offered for editing.
    ChangeSettingTexts NumberBoxTexts() const;
    // Configure of the items typed as text: the box offers the value itself
    // for editing and the answer is requested as the change. True when the
    // box was answered.
    bool ConfigureAsText();
    // The command frame with the item's data, the fixed first bytes in front.
    CommandFrame BaseFrame() const;
    void WriteFrame(const CommandFrame& frame) const;

    static std::uint8_t At(std::span<const std::uint8_t> data, std::size_t index) {
        return index < data.size() ? data[index] : 0xFF;
    }

    VontarContext& context_;
    std::string paddedName_;
    std::string format_;
    std::string commandSpec_;
    std::string monitorSpec_;
    float scale_ = 1.0f;
    float offset_ = 0.0f;
    std::uint32_t monitorDgn_ = 0xFF;
    std::uint32_t commandDgn_ = 0xFFFFFFFF;
    std::array<std::uint8_t, 3> instanceFixed_{0xFF, 0xFF, 0xFF};
    const ReportItem* instanceFrom_ = nullptr;
    std::array<std::uint8_t, 3> commandFixed_{0xFF, 0xFF, 0xFF};
    std::uint8_t commandByte_ = 0;
    std::uint8_t monitorByte_ = 0;
    std::uint8_t commandBit_ = 0;
    std::uint8_t monitorBit_ = 0;
    std::string pendingText_;
    std::optional<std::uint32_t> pendingRaw_;
    int commandLength_ = 8;
    std::vector<std::uint8_t> instanceBytes_;
    std::vector<std::uint8_t> commandData_;
    std::string label_;

    // A raw value taken from a frame: current, or not for a "no data" answer.
    void Took(bool noData) {
        if (noData) {
            state_.Lost(qx::toolkit::NotCurrent::kNoData);
        } else {
            state_.Heard();
        }
    }

    qx::toolkit::ValueState state_;
};

// An item whose value is one field of the module's frames (rvc::Field): where
// its bits lie, how its raw value shows, which raw values are "no data" and
// "error", and the one check that turns a value text into a raw value, which
// is then made pending, compared with the module's reports and written into
// the command as it is.
class ReportField : public ReportItem {
  public:
    ReportField(VontarContext& context, std::string name, std::string format,
                std::string commandSpec, std::string monitorSpec, float scale, float offset,
                int commandLength, int width);

    // The field at the monitor spec's place, described by the format, scale
    // and offset in force.
    const rvc::Field& Field() const { return field_; }

    std::string ValueText() const override;
    void DecodeFrame(std::span<const std::uint8_t> data) override;
    void InvalidateValue(qx::toolkit::NotCurrent why) override {
        current_ = Forgotten();
        state_.Lost(why);
    }
    std::string ExactValueText() const override;
    std::string RangeText() const override;
    bool IsChanged() override;
    BuildResult BuildCommand(std::string_view text, CommandFrame& frame) const override;
    void SetPendingText(std::string_view text) override;
    bool IsAtPending() override;
    void SendPending() override;
    ChangeResult RequestTypedChange(std::string_view text) override;

    // The one check of a value text and the raw value it gives: for a number
    // format one number, optionally with the format's unit, that the field
    // holds as written; for an option list an option's number; the refusal
    // in the Change Setting box's words.
    virtual rvc::FieldParse Parse(std::string_view text) const;
    // The entry of the field's list that `text` names only in another
    // letter case ("master" for "Master"): a list text is matched as it is
    // written, and such a near miss is named with the entry. Empty when
    // the text is an entry as written, or near none.
    std::string NearEntry(std::string_view text) const;
    // The raw value of a text the program builds itself (a stepped value, a
    // page's number, a pending text): for a number format one number,
    // optionally followed by a unit word, rounded half up to the nearest raw
    // value the field carries; otherwise as Parse.
    std::optional<std::uint32_t> Nearest(std::string_view text) const;
    // Requests the raw value a text gave: made pending and sent, unless the
    // item cannot command the module or the pending form of the text would
    // name no value (a minus sign in front of a decimal point is lost there).
    ChangeResult RequestValue(std::string_view text, std::uint32_t raw);
    // Whether the option list is the one a type's profile gives (a
    // channel's data item, a LIN device's setting) rather than the
    // module's own.
    bool ListFollowsType() const;
    // The entries of an option list, each with its number ("0 None,
    // 1 Dimmer"), as a refusal names them.
    std::string ListedEntries() const;
    // Whether an option list names the raw value (a list still to be
    // defined, "#0=TBD", names no limit); true for every other field.
    bool Lists(std::uint32_t raw) const;

  protected:
    void Described() override;
    ChangeResult RequestText(std::string_view text) override;
    // The command with the raw value placed in it; kNone when the command has
    // no room for the field.
    virtual BuildResult PlaceRaw(std::uint32_t raw, CommandFrame& frame) const;
    // The field at the command spec's place.
    rvc::Field CommandPlace() const;
    // Sets the pending text and raw value for a text and the raw value it
    // gave (nothing: a text that gave none).
    void SetPending(std::string_view text, std::optional<std::uint32_t> raw);
    // Whether the module reports the raw value as a value.
    bool ReportsValue() const { return field_.KindOf(current_) == rvc::FieldRaw::kValue; }
    // The stored value of no value: all ones, in 8 bits at least.
    std::uint32_t Forgotten() const { return field_.AllOnes() | 0xFFu; }

    int width_;
    rvc::Field field_;
    // The field as it is shown: with the decimals its steps need, so that
    // what is shown, offered for editing and written back is the module's
    // value (5.7 in steps of 0.1 under "%3.0f" shows "5.7", not "6").
    rvc::Field display_;
    // The monitor spec names a bit inside its byte: frames are read.
    bool monitorPlaced_ = true;
    std::uint32_t current_ = 0xFFFFFFFF;
    // The raw value last shown in a row.
    std::uint32_t shown_ = 0;
};

// What a bit field's command does with the other bits of its byte.
enum class OtherBits {
    kSet,   // every other bit 1
    kKept,  // as the command spec gives them
};

// A bit field of one data byte, `width` bits from the monitor spec's bit (a
// whole byte, for 8, from bit 0). The catalogue's widths are named below.
class ReportBits : public ReportField {
  public:
    ReportBits(VontarContext& context, int width, OtherBits others, std::string name,
               std::string format, std::string commandSpec, std::string monitorSpec, float scale,
               float offset, int commandLength);
    ItemKind Kind() const override;

    std::string DisplayText() override;
    std::string ValueText() const override;
    std::string RowText() override;
    bool HasValue() const override { return state_.current(); }
    std::uint8_t GetCurrentByte() const override { return static_cast<std::uint8_t>(current_); }
    void Configure() override;

  protected:
    BuildResult PlaceRaw(std::uint32_t raw, CommandFrame& frame) const override;

    OtherBits others_;
};

// The named widths: a three-bit field's command keeps its byte's other bits,
// the others set them.
template <int Width, OtherBits Others = OtherBits::kSet>
class ReportBitsOf final : public ReportBits {
  public:
    ReportBitsOf(VontarContext& context, std::string name, std::string format,
                 std::string commandSpec, std::string monitorSpec, float scale, float offset,
                 int commandLength)
        : ReportBits(context, Width, Others, std::move(name), std::move(format),
                     std::move(commandSpec), std::move(monitorSpec), scale, offset, commandLength) {
    }
};
using Report3bit = ReportBitsOf<3, OtherBits::kKept>;
using ReportNibble = ReportBitsOf<4>;
using Report5bit = ReportBitsOf<5>;
using Report6bit = ReportBitsOf<6>;

// A whole byte.
class ReportByte : public ReportBits {
  public:
    ReportByte(VontarContext& context, std::string name, std::string format,
               std::string commandSpec, std::string monitorSpec, float scale, float offset,
               int commandLength)
        : ReportBits(context, 8, OtherBits::kSet, std::move(name), std::move(format),
                     std::move(commandSpec), std::move(monitorSpec), scale, offset, commandLength) {
    }
};

// A whole byte that a double-click switches between raw 0 and raw 200.
class ReportToggleByte : public ReportByte {
  public:
    using ReportByte::ReportByte;
    ItemKind Kind() const override { return ItemKind::kToggleByte; }
    void Configure() override;
};

// A whole byte naming an I/O pin of a KV214 (below 16) or a WB750.
class ReportIOPin : public ReportByte {
  public:
    using ReportByte::ReportByte;
    ItemKind Kind() const override { return ItemKind::kIOPin; }
    std::string RowText() override;
};

// A two-bit field: the list of its off text (0) and its on text (1).
class ReportFlag : public ReportField {
  public:
    ReportFlag(VontarContext& context, std::string name, std::string commandSpec,
               std::string monitorSpec, std::string onText, std::string offText, int commandLength);
    ItemKind Kind() const override { return ItemKind::kFlag; }

    void Respecify(std::string commandSpec, std::string monitorSpec, std::string onText,
                   std::string offText, int commandLength);

    std::string DisplayText() override;
    std::string ValueText() const override;
    std::string RowText() override;
    // An error report (2) is current but no value.
    bool HasValue() const override { return state_.current() && ReportsValue(); }
    std::uint8_t GetCurrentByte() const override { return static_cast<std::uint8_t>(current_); }
    void Configure() override;
    void SetPendingText(std::string_view text) override;
    std::string CloneFormat() const override;
    rvc::FieldParse Parse(std::string_view text) const override;

    const std::string& OnText() const { return onText_; }
    const std::string& OffText() const { return offText_; }

  protected:
    void Described() override;
    BuildResult PlaceRaw(std::uint32_t raw, CommandFrame& frame) const override;

  private:
    std::string onText_;
    std::string offText_;
};

// A little-endian value of 16 or 32 bits; its highest value means no data,
// the next one an error.
class ReportWide : public ReportField {
  public:
    using ReportField::ReportField;

    std::string RowText() override;
    // An error report is current but no value.
    bool HasValue() const override { return state_.current() && ReportsValue(); }
    void Configure() override;

  protected:
    // After the value: a command for an AGS keeps the two low bits of its
    // second data byte clear.
    BuildResult PlaceRaw(std::uint32_t raw, CommandFrame& frame) const override;
};

// A 16-bit value, computed in single precision as the module's float.
class ReportWord : public ReportWide {
  public:
    ReportWord(VontarContext& context, std::string name, std::string format,
               std::string commandSpec, std::string monitorSpec, float scale, float offset,
               int commandLength)
        : ReportWide(context, std::move(name), std::move(format), std::move(commandSpec),
                     std::move(monitorSpec), scale, offset, commandLength, 16) {}
    ItemKind Kind() const override { return ItemKind::kWord; }
};

// A 16-bit value the module may report in another unit: never pending.
class ReportTemp : public ReportWord {
  public:
    using ReportWord::ReportWord;
    ItemKind Kind() const override { return ItemKind::kTemp; }
    bool IsAtPending() override { return true; }
};

// An IPv4 address.
class ReportIP : public ReportItem {
  public:
    ReportIP(VontarContext& context, std::string name, std::string commandSpec,
             std::string monitorSpec);
    ItemKind Kind() const override { return ItemKind::kIP; }

    std::string ValueText() const override;
    std::string RowText() override;
    void DecodeFrame(std::span<const std::uint8_t> data) override;
    void InvalidateValue(qx::toolkit::NotCurrent why) override {
        currentValue_ = 0xFFFFFFFF;
        state_.Lost(why);
    }
    bool HasValue() const override { return state_.current(); }
    bool IsChanged() override;
    BuildResult BuildCommand(std::string_view text, CommandFrame& frame) const override;
    void Configure() override;
    void SetPendingText(std::string_view text) override;
    bool IsAtPending() override;

  private:
    std::uint32_t currentValue_ = 0xFFFFFFFF;
    std::array<std::uint8_t, 4> currentOctets_{0xFF, 0xFF, 0xFF, 0xFF};
    std::array<std::uint8_t, 4> pendingOctets_{0xFF, 0xFF, 0xFF, 0xFF};
    std::uint32_t shownValue_ = 0;
};

// What the string and password items share: a text taken as it is typed,
// counted changed from a frame that changes it until the row shows it.
class ReportText : public ReportItem {
  public:
    static constexpr std::size_t kBufferSize = 32;

    ReportText(VontarContext& context, std::string name, std::string commandSpec,
               std::string monitorSpec);

    std::string RowText() override;
    std::string NormalizeNumber(std::string_view text) const override { return std::string(text); }
    // Whether a piece of the text has come since the item last forgot it.
    bool HasValue() const override { return state_.current(); }
    void InvalidateValue(qx::toolkit::NotCurrent why) override;
    bool IsChanged() override { return changedFlag_; }
    void Configure() override;
    bool IsAtPending() override;

  protected:
    // Reads `count` characters from data byte `first` on into the text from
    // its character `at` on; a character that differs marks the item changed.
    void DecodeText(std::span<const std::uint8_t> data, std::size_t first, std::size_t count,
                    std::size_t at = 0);

    // The text as shown: "N/A" until a piece of it comes.
    std::string Shown(std::string text) const { return state_.current() ? text : "N/A"; }

    std::array<char, kBufferSize> textBuffer_{};
    bool changedFlag_ = false;
};

// A text of up to 32 characters that arrives and leaves in chunks of six.
class ReportString : public ReportText {
  public:
    ReportString(VontarContext& context, std::string name, std::string maxLengthText,
                 std::string commandSpec, std::string monitorSpec);
    ItemKind Kind() const override { return ItemKind::kString; }

    std::string ValueText() const override;
    void DecodeFrame(std::span<const std::uint8_t> data) override;
    BuildResult BuildCommand(std::string_view text, CommandFrame& frame) const override;
    void SetPendingText(std::string_view text) override;
    bool IsAtPending() override;
    void SendPending() override;

  private:
    std::uint8_t maxLength_ = 0;
    std::array<char, kBufferSize> sendBuffer_{};
};

// A seven-character text (six for ReportSixCharString).
class ReportPassword : public ReportText {
  public:
    using ReportText::ReportText;
    ItemKind Kind() const override { return ItemKind::kPassword; }

    std::string ValueText() const override;
    void DecodeFrame(std::span<const std::uint8_t> data) override;
    BuildResult BuildCommand(std::string_view text, CommandFrame& frame) const override;

  protected:
    virtual std::size_t Length() const { return 7; }
};

class ReportSixCharString : public ReportPassword {
  public:
    using ReportPassword::ReportPassword;
    ItemKind Kind() const override { return ItemKind::kSixCharString; }
    void DecodeFrame(std::span<const std::uint8_t> data) override;
    BuildResult BuildCommand(std::string_view text, CommandFrame& frame) const override;

  protected:
    std::size_t Length() const override { return 6; }
};

// No value: an item that sends one frame when configured, and has nothing
// to show, keep pending, send again or clone.
class ReportValueless : public ReportItem {
  public:
    ReportValueless(VontarContext& context, std::string name);
    std::string RowText() override { return paddedName_; }
    BuildResult BuildCommand(std::string_view, CommandFrame&) const override {
        return BuildResult::kNone;
    }
    void SetPendingText(std::string_view) override {}
    bool IsAtPending() override { return true; }
    void SendPending() override {}
    bool WritesCloneBlock() const override { return false; }
};

// Sends one fixed frame.
class ReportAction : public ReportValueless {
  public:
    ReportAction(VontarContext& context, std::string name, std::uint32_t commandDgn,
                 std::array<std::uint8_t, 8> data);
    ItemKind Kind() const override { return ItemKind::kAction; }
    void Configure() override;
};

// Sends the computer's clock as an RV-C date and time command.
class ReportSetClock : public ReportValueless {
  public:
    using ReportValueless::ReportValueless;
    ItemKind Kind() const override { return ItemKind::kSetClock; }
    void Configure() override;
};

}  // namespace qx::vontar
