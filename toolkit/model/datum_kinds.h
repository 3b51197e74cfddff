// The kinds of data item: how wide a value is, where it lies in a frame,
// which pattern means no data, and when a value is valid. A number kind's
// place and codes are a field description (rvc::Field): a frame that ends
// before a byte's or a word's field brings it no value, and one that ends
// before a bit field's byte reads as its "no data".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rvc/field.h"
#include "toolkit/link/hub_client.h"
#include "toolkit/model/datum.h"

namespace qx::toolkit {

// One byte at a data byte index; 0xFF is no data, 0xFE an error.
class DatumByte : public Datum {
  public:
    DatumByte(std::string title, int index, Specifier* specifier, const values::ValueMaker* maker);
    DatumByte(std::string title, int index, Specifier* specifier, Setter* setter,
              const values::ValueMaker* maker);

    void OnFrame(const FrameRecord& record) override;
    bool TakesMatchedFramesOnly() const override { return true; }
    bool HoldsValue() const override;
    void Invalidate() override;
    std::string GetClassName() const override { return "DatumByte"; }
    void WriteLocation(values::DefinitionStream& out) const override;
    void CheckValueMaker() override { CheckValueMakerWidth(8); }

    std::vector<Datum*> GetChildrenFor(std::uint8_t key) override;
    std::vector<Datum*> GetSelectedChildren() override { return GetChildrenFor(value_[0]); }
    bool HasSelectedChildren() override;
    bool HasKeyedChildren() const override;
    bool IsSelectedBy(std::uint8_t key) override;

    int index() const { return index_; }

  protected:
    int index_;
    // The value's bits, from bit 0 of the value byte, and its codes.
    rvc::Field field_;
};

// A field of `count` bits at `position` of a data byte, stored shifted down;
// the all-ones field is no data.
class DatumBits : public DatumByte {
  public:
    DatumBits(std::string title, int index, int position, int count, Specifier* specifier,
              const values::ValueMaker* maker);
    DatumBits(std::string title, int index, int position, int count, Specifier* specifier,
              Setter* setter, const values::ValueMaker* maker);

    void OnFrame(const FrameRecord& record) override;
    void Invalidate() override;
    std::string GetClassName() const override { return "DatumBits"; }
    void WriteLocation(values::DefinitionStream& out) const override;
    void CheckValueMaker() override { CheckValueMakerWidth(count_); }

    int position() const { return position_; }
    int count() const { return count_; }
    std::uint8_t mask() const { return mask_; }

  protected:
    // The field's bits in the record (those that lie in its byte: a field
    // may run past it); a byte past the frame's end reads as no data.
    std::uint8_t Field(const FrameRecord& record) const;
    // A value wider than the field is refused, not cut.
    bool ParseInto(const std::string& text, std::span<std::uint8_t> buffer) const override;
    int FieldBits() const override { return count_; }
    // A field narrower than a byte loses its top two codes, which the
    // formatter's own limits do not show.
    std::string UsableRangeText() const override;

    int position_;
    std::uint8_t mask_;
    int count_;
    // Where the bits lie in their byte.
    rvc::Field place_;
};

class DatumFlag : public DatumBits {
  public:
    DatumFlag(std::string title, int index, int position, Specifier* specifier, Setter* setter,
              const values::ValueMaker* maker)
        : DatumBits(std::move(title), index, position, 2, specifier, setter, maker) {}
};

// A bit field taken from every matching frame, all ones included.
class DatumRawBits : public DatumBits {
  public:
    DatumRawBits(std::string title, int index, int position, int count, Specifier* specifier,
                 const values::ValueMaker* maker)
        : DatumBits(std::move(title), index, position, count, specifier, maker) {}
    void OnFrame(const FrameRecord& record) override;
    bool HoldsValue() const override { return true; }
    void Invalidate() override {}
};

// A little-endian value of 2, 3 or 4 bytes; all ones is no data.
class DatumMultiByte : public Datum {
  public:
    void OnFrame(const FrameRecord& record) override;
    bool TakesMatchedFramesOnly() const override { return true; }
    bool HoldsValue() const override;
    void Invalidate() override;
    void WriteLocation(values::DefinitionStream& out) const override;
    void CheckValueMaker() override { CheckValueMakerWidth(8 * width_); }
    int index() const { return index_; }

  protected:
    DatumMultiByte(std::string title, int index, int width, std::size_t buffer,
                   Specifier* specifier, Setter* setter, const values::ValueMaker* maker);
    std::uint32_t Value() const;

    int index_;
    int width_;
    // The value's bytes and its codes.
    rvc::Field field_;
};

class DatumWord : public DatumMultiByte {
  public:
    DatumWord(std::string title, int index, Specifier* specifier, Setter* setter,
              const values::ValueMaker* maker)
        : DatumMultiByte(std::move(title), index, 2, 2, specifier, setter, maker) {}
    std::string GetClassName() const override { return "DatumWord"; }

    std::vector<Datum*> GetChildrenFor(std::uint8_t key) override;
    std::vector<Datum*> GetSelectedChildren() override;
    bool HasSelectedChildren() override;
    bool HasKeyedChildren() const override { return !child_links_.empty(); }
    bool IsSelectedBy(std::uint8_t key) override;
};

class Datum3Byte : public DatumMultiByte {
  public:
    Datum3Byte(std::string title, int index, Specifier* specifier, Setter* setter,
               const values::ValueMaker* maker)
        : DatumMultiByte(std::move(title), index, 3, 4, specifier, setter, maker) {}
    std::string GetClassName() const override { return "Datum3Byte"; }
};

class DatumUint : public DatumMultiByte {
  public:
    DatumUint(std::string title, int index, Specifier* specifier, Setter* setter,
              const values::ValueMaker* maker)
        : DatumMultiByte(std::move(title), index, 4, 4, specifier, setter, maker) {}
    std::string GetClassName() const override { return "DatumUint"; }
};

// Five bytes: data bytes index..index+3, then data byte index+4 as a 32-bit
// number; no data only when all five are 0xFF.
class Datum5Byte : public Datum {
  public:
    Datum5Byte(std::string title, int index, Specifier* specifier, Setter* setter,
               const values::ValueMaker* maker);
    void OnFrame(const FrameRecord& record) override;
    bool TakesMatchedFramesOnly() const override { return true; }
    bool HoldsValue() const override;
    void Invalidate() override;
    std::string GetClassName() const override { return "Datum5Byte"; }
    void WriteLocation(values::DefinitionStream& out) const override;
    void CheckValueMaker() override { CheckValueMakerWidth(40); }

  private:
    int index_;
};

// The first eight data bytes of every matching frame.
class DatumFullPacket : public Datum {
  public:
    DatumFullPacket(std::string title, Specifier* specifier, Setter* setter,
                    const values::ValueMaker* maker);
    void OnFrame(const FrameRecord& record) override;
    bool TakesMatchedFramesOnly() const override { return true; }
    bool HoldsValue() const override;
    void Invalidate() override;
    std::string GetClassName() const override { return "DatumFullPacket"; }
    void CheckValueMaker() override { CheckValueMakerWidth(64); }
};

// A text of up to 36 characters carried in several frames: the byte before
// the text position holds the count of characters (top three bits) and
// their offset in the text (low five bits).
class DatumString36Char : public Datum {
  public:
    // Layout 1: text at data byte 3, 5 characters per frame; any other: at
    // data byte 2, 6 characters per frame.
    DatumString36Char(std::string title, std::uint8_t byte, int layout);
    DatumString36Char(std::string title, std::uint8_t byte, int layout, Specifier* specifier,
                      Setter* setter);

    void OnFrame(const FrameRecord& record) override;
    bool TakesMatchedFramesOnly() const override { return true; }
    // Held once the whole text has come, not from its first frame.
    bool HoldsValue() const override { return whole_; }
    void Invalidate() override;
    std::string GetClassName() const override { return "Datum36Char"; }
    void WriteLocation(values::DefinitionStream& out) const override;
    // Sends the setter's text as consecutive frames, 10 ms apart. A resend
    // replaces the frames of the last one that still wait; they are
    // withdrawn once the write is confirmed, abandoned or cleared.
    void Send() override;
    bool IsWritePending() override;
    bool ClearPending() override;
    ~DatumString36Char() override;
    // The frames Send writes, in order.
    std::vector<HeldFrame> BuildPackets() const;

    // The longest text the layout can carry: an offset must fit five bits.
    std::size_t Capacity() const;
    std::uint8_t byte() const { return byte_; }

  protected:
    bool ParseInto(const std::string& text, std::span<std::uint8_t> buffer) const override;

  private:
    void WithdrawPackets();

    std::uint8_t byte_;
    int text_position_;
    int chars_per_packet_;
    // How far the frames heard since the text was forgotten reach without a
    // gap from its start (-1: its first frame has not come), and whether
    // one of them ended it.
    int heard_to_ = -1;
    bool whole_ = false;
};

// A row that is only a title.
class DatumHeading : public Datum {
  public:
    explicit DatumHeading(std::string title) : Datum(std::move(title)) {}
    std::string GetRowText() override { return GetTitle(); }
};

// A command row: sends its plan's fixed request.
class DatumSender : public DatumHeading {
  public:
    // A source address of 0xFF sends from the tool's own address.
    DatumSender(std::string title, std::unique_ptr<PacketPlan> plan, std::uint8_t source);

    Writability IsWritable() const override { return kCommand; }
    void Send() override;
    bool Trigger() override;
    std::string GetClassName() const override { return "DatumSender"; }
    void WriteDefinition(values::DefinitionStream& out) override;

    std::uint8_t source() const { return source_; }
    // The target answers this frame (an ask of its own protocol): each send
    // counts as asking it (HubConnection::SendAsk). Not for a frame it may
    // leave unanswered, such as a keep-alive.
    void SetAsks() { asks_ = true; }
    bool asks() const { return asks_; }

  protected:
    HeldFrame BuildFrame() const;

  private:
    std::uint8_t source_;
    bool asks_ = false;
    std::unique_ptr<Setter> own_setter_;
};

// Sends the PC's local date and time on DGN 0x1FFFE.
class DatumSenderSynchronizeClock : public DatumSender {
  public:
    explicit DatumSenderSynchronizeClock(std::string title)
        : DatumSender(std::move(title), nullptr, 0xFF) {}
    void Send() override;
};

}  // namespace qx::toolkit
