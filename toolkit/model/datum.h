// A data item: one named value of the target device as the tool sees it.
// Its specifier decides which records are its own, its setter where a new
// value goes, its value maker how the value is shown and parsed.
//
// Threads: items are read and changed under the model lock (the worker holds
// it while it hands an item a record; the window thread holds it for each
// operation). A bound edit control is updated through the GUI
// poster, never from the worker directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rvc/field.h"
#include "rvc/numbers.h"
#include "toolkit/framework/frame_record.h"
#include "toolkit/framework/gui_poster.h"
#include "toolkit/link/quiet_watch.h"
#include "toolkit/model/setter.h"
#include "toolkit/model/specifier.h"
#include "toolkit/values/definition_stream.h"
#include "toolkit/values/value_maker.h"

namespace qx::toolkit {

class Datum;

// A parent-child link, shared by both items; key 0xFF means the child
// belongs to every value of the parent.
struct DatumLink {
    Datum* parent;
    Datum* child;
    std::uint8_t key;
};

class Datum {
  public:
    // What IsWritable() says of the item; the item views carry the same
    // numbers, so they are fixed.
    enum Writability : int {
        kReadOnly = 0,
        kWritable = 1,  // a setting the user may write
        kCommand = 2,   // a row that sends a request when triggered
    };

    explicit Datum(std::string title);
    Datum(std::string title, Specifier* specifier, const values::ValueMaker* value_maker);
    Datum(std::string title, Specifier* specifier, Setter* setter,
          const values::ValueMaker* value_maker);
    virtual ~Datum();
    Datum(const Datum&) = delete;
    Datum& operator=(const Datum&) = delete;

    void SetTitle(const std::string& text, bool fixed);
    void SetDescription(const std::string& text) { description_ = text; }
    void SetIdentifier(std::int32_t number, const std::string& text) {
        identifier_ = number;
        identifier_text_ = text;
    }

    virtual std::string GetTitle();
    virtual std::string GetDescription();
    virtual std::string FormatValue() const;
    virtual std::string GetRowText();
    virtual std::int32_t GetUpdateCount() const { return update_count_; }
    virtual void OnFrame(const FrameRecord& /*record*/) {}
    // The DGN of every frame OnFrame can take, read through the specifier's
    // reference; nullptr when any frame may change the item. The master
    // parser hands a frame only to the items whose DGN (and byte 0) it has.
    DgnRef FrameDgn() const {
        return TakesMatchedFramesOnly() ? specifier_->FrameDgnRef() : nullptr;
    }
    // As FrameDgn, for the frame's data byte 0.
    ByteRef FrameFirstByte() const {
        return TakesMatchedFramesOnly() ? specifier_->FrameFirstByteRef() : nullptr;
    }
    virtual void SetValueMaker(const values::ValueMaker* maker) { value_maker_ = maker; }
    virtual const values::ValueMaker* GetValueMaker() const { return value_maker_; }
    virtual void SetSetter(Setter* setter);
    virtual std::span<std::uint8_t> GetValueBuffer() { return value_; }
    // Replaces the value bytes (the item keeps its own copy), as the
    // module's current value.
    virtual void SetValueBuffer(std::span<const std::uint8_t> bytes);
    virtual void AddBytePointer(ByteRef ref, bool replace_first);
    virtual void AddParentLink(std::shared_ptr<DatumLink> link);
    virtual std::vector<Datum*> GetParents();
    virtual std::vector<Datum*> GetChildren();
    virtual std::vector<Datum*> GetSelectedChildren();
    virtual std::vector<Datum*> GetChildrenFor(std::uint8_t key);
    virtual void AddChild(Datum* child, std::uint8_t key);
    virtual void AddChildAlways(Datum* child) { AddChild(child, 0xFF); }
    virtual bool HasChildren() const { return !child_links_.empty(); }
    virtual bool HasSelectedChildren() { return HasChildren(); }
    virtual bool HasKeyedChildren() const { return false; }
    // True for the kinds whose OnFrame ignores every frame its specifier
    // does not match.
    virtual bool TakesMatchedFramesOnly() const { return false; }
    virtual bool ParentsAllow();
    virtual bool IsSelectedBy(std::uint8_t /*key*/) { return ParentsAllow(); }
    virtual void Invalidate() {}
    // Forgets the value (Invalidate) and says why it is not current.
    void Forget(NotCurrent why);
    virtual Writability IsWritable() const {
        return setter_->IsWriter() != 0 ? kWritable : kReadOnly;
    }
    virtual bool IsEditable() const { return editable_; }
    virtual bool IsCompareOnly() const { return compare_only_; }
    virtual bool IsSetting() const { return !compare_only_ && setter_->IsWriter() != 0; }
    // Whether it holds a value of the module: its state is current and its
    // raw value is one (HoldsValue). Whatever the raw bytes still say, a
    // value that is not current (silence, a restart, the hub gone, a "no
    // data" answer) is no value to save, clone or compare.
    bool HasValidValue() const { return state_.current() && HoldsValue(); }
    // The module's last report of it was "no data" (shown "N/D"), neither
    // replaced nor forgotten since.
    bool AnsweredNoData() const { return state_.why() == NotCurrent::kNoData; }
    // The value as the program knows it: current, or not since a named
    // reason (never heard, silence, a "no data" answer, the hub gone).
    const ValueState& state() const { return state_; }
    virtual void SetEditable(bool flag) { editable_ = flag; }
    // Keeps a writable item out of saved clone files; a new setter brings
    // its plan back.
    void SetClonePlan(std::nullptr_t) { cloned_ = false; }
    bool IsCloned() const { return cloned_; }
    // Parses the text into the setter's buffer and marks the write pending;
    // a text the value maker refuses is logged and changes nothing.
    virtual bool SetFromText(const std::string& text);
    // Whether `other` writes the same field of the module: another title of
    // the same property byte.
    bool WritesSameField(const Datum& other) const;
    // The raw value `text` loads as (empty when it does not parse).
    std::vector<std::uint8_t> ParsedValue(const std::string& text) const;
    virtual bool IsValidText(const std::string& text) const;
    // Where the item takes `text` as a number (a formatter that is neither
    // a list nor a character field, a text that is one number and parses):
    // whether it stands for the value the item holds, that is, loads as
    // the same raw value or reads as the held value shown at the text's
    // precision ("256 A" for a raw value that "256 A" loads one off).
    // Otherwise nothing.
    std::optional<bool> SameNumber(const std::string& text) const;
    // Whether `text` stands for exactly one value of this item: a list
    // entry or a character field's text, or one number (hexadecimal for a
    // hexadecimal field, with ':' or '/' where the item shows them) followed
    // by nothing but the item's own unit, or the start of it ("13.8V" for
    // "Vdc"). Typed input reads "12abc" as 12 and "abc" as 0; a file value
    // like that is no value.
    bool NamesOneValue(const std::string& text) const;
    // Why a value typed in an edit dialog is refused before anything is
    // sent; empty when it goes out exactly as typed. Refused: an empty box,
    // a text that is not one list entry or not one number (optionally with
    // the item's unit), a value out of range, and a number the field would
    // round (the reason names the nearest values it holds).
    std::string TypedRefusal(const std::string& text);
    // What one value of this item looks like: its units, the separators
    // and points it shows, hexadecimal or decimal. For a number its field's
    // own rules, those its Parse reads with.
    rvc::ValueRules OneValueRules() const;
    // The field a typed value of the item is checked and converted by: its
    // value maker's, as wide as the item's field, with the item's words for
    // a number past either end. Nothing for a kind of several numbers, a
    // text, or a list with nothing in it.
    std::optional<rvc::Field> TypedField();
    virtual bool IsActivityExempt() const { return activity_exempt_ != 0; }
    virtual void SetActivityExempt(int flag) { activity_exempt_ = static_cast<std::uint8_t>(flag); }
    virtual std::string FormatPendingValue() const;
    // Parses the text into the item's own value, taken as current.
    virtual bool SetValueFromText(const std::string& text);
    virtual bool IsWritePending() { return setter_->CheckPending(value_); }
    virtual void Send();
    // Whether the target reports this item, so that it answers a write of
    // it with its value.
    bool ReportedBack() const;
    virtual bool ClearPending() { return setter_->SetPending(false); }
    virtual bool Trigger() { return false; }
    virtual void Retarget(const TargetRecord& record);
    virtual std::uint8_t GetStage() const { return stage_; }
    virtual void SetStage(std::uint8_t stage) { stage_ = stage; }
    virtual void MarkChanged();
    virtual bool TakeChanged();
    virtual void BindEdit(std::weak_ptr<TextView> edit) { edit_ = std::move(edit); }
    virtual void UnbindEdit() { edit_.reset(); }
    virtual std::string GetClassName() const { return "Datum"; }
    virtual void WriteDefinition(values::DefinitionStream& out);
    virtual void WriteLocation(values::DefinitionStream& /*out*/) const {}
    virtual void CheckValueMaker() {}
    virtual void CheckValueMakerWidth(int bits);

    // Plain accessors.
    Specifier* specifier() const { return specifier_; }
    Setter* setter() const { return setter_; }
    std::int32_t identifier() const { return identifier_; }
    const std::string& raw_title() const { return title_; }
    // The title carries the instance that another item's value gives (the
    // module's own setting), not one fixed when the item was made.
    bool TitleFollowsValue() const { return !title_fixed_ && specifier_->InstanceFollowsValue(); }
    // Until the module has reported that value, the title (and the instance
    // a write would go to) is not yet the module's.
    bool TitleKnown() const { return !TitleFollowsValue() || specifier_->GetInstance() != 255; }
    // Heard at two moments at least, so it is sent again and again (the
    // module reports it periodically or answers a poll for it); a value
    // sent once, as the answer to a one-off request, is not.
    bool Refreshes() const { return learned_gap_ != 0 || polled_; }
    // The tool asks for it periodically, so it is sent again and again from
    // its first frame on, before a second one could show it.
    void SetPolled() { polled_ = true; }
    void set_compare_only(bool flag) { compare_only_ = flag; }
    std::int32_t* parameter_cell() { return parameter_cell_.get(); }
    std::vector<const std::int32_t*>& parent_parameters() { return parent_parameters_; }
    const std::vector<std::shared_ptr<DatumLink>>& child_links() const { return child_links_; }
    // How many parent-child links the program has made so far: links are
    // only ever added, so a count that has not moved means no item has a
    // child it did not have before.
    static std::uint64_t LinksMade();
    // A walk over items numbered `walk` meets this one: false when it has
    // already (numbers grow; call with the model lock held).
    bool MarkWalked(std::uint64_t walk) {
        if (walked_ == walk) {
            return false;
        }
        walked_ = walk;
        return true;
    }

  protected:
    // The common part of taking a value from a frame: counts the update,
    // stamps it, stores and marks a changed value and counts the activity.
    // `setting_like` makes a change count as a setting change even for an
    // item that is no setting (the byte and bit kinds with keyed children).
    void Accept(std::span<const std::uint8_t> value, bool setting_like = false);
    // Stamps a frame with the heartbeat and learns the gap since the last.
    void Stamp();
    // Counts one frame in the master parser's current activity window.
    void CountActivity(bool changed, bool setting_like);
    // Whether the value as it stands reads "N/D".
    bool ReadsNoData();
    // Which raw values of this kind are values, rather than a "no data" or
    // an error code: the kind's own check, read only while the state is
    // current.
    virtual bool HoldsValue() const { return false; }
    // Parses into `buffer` with the value maker; the bit kinds parse to their field.
    virtual bool ParseInto(const std::string& text, std::span<std::uint8_t> buffer) const;
    // A number the item's field holds none of but lies between two (a file
    // written at another precision): the text of the nearer, as its load
    // once rounded it; empty for any other text.
    std::string NearestHeld(const std::string& text) const;
    // The width of the item's field where it is narrower than its value
    // maker's (a bit field); 0: the value maker's own.
    virtual int FieldBits() const { return 0; }
    // Logs the refusal of `text`, naming the usable range where the item has one.
    void LogInvalidSetting(const std::string& text);
    // The usable range a refusal names ("0 to 61"); empty where the formatter's
    // own limits already say it or a list offers only what it takes.
    virtual std::string UsableRangeText() const { return {}; }
    // " (usable range: 0 to 61)" where the item has one; empty otherwise.
    std::string RangeNote() const;

    std::int32_t identifier_ = -1;
    std::string identifier_text_;
    std::vector<std::uint8_t> value_;
    std::vector<const std::int32_t*> parent_parameters_;
    std::vector<std::shared_ptr<DatumLink>> child_links_;
    std::vector<std::shared_ptr<DatumLink>> parent_links_;
    bool changed_ = false;
    ValueState state_;
    bool title_fixed_ = false;
    bool cloned_ = true;
    std::weak_ptr<TextView> edit_;
    std::uint8_t activity_exempt_ = 0;
    std::string title_;
    std::string description_;
    const values::ValueMaker* value_maker_;
    Specifier* specifier_;
    Setter* setter_;
    std::int32_t update_count_ = 0;
    std::int32_t time_stamp_ = 0;
    std::int32_t learned_gap_ = 0;
    bool polled_ = false;
    bool editable_ = false;
    bool compare_only_ = false;
    std::uint8_t stage_ = 0;
    std::unique_ptr<std::int32_t> parameter_cell_ = std::make_unique<std::int32_t>(-1);
    std::uint64_t walked_ = 0;
    // ReadsNoData's last answer, and the bytes and value maker it was for.
    bool no_data_ = false;
    bool no_data_known_ = false;
    const values::ValueMaker* no_data_maker_ = nullptr;
    std::vector<std::uint8_t> no_data_bytes_;
};

}  // namespace qx::toolkit
