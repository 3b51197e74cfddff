// Setters: where a data item's new value goes in an outgoing frame, and
// whether a written value still waits to come back.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rvc/field.h"
#include "toolkit/link/quiet_watch.h"
#include "toolkit/model/packet_plan.h"
#include "toolkit/values/definition_stream.h"

namespace qx::toolkit {

class Setter {
  public:
    // A setter without a plan makes itself an empty one (no DGN, no bytes).
    explicit Setter(std::unique_ptr<PacketPlan> plan = nullptr);
    virtual ~Setter() = default;
    Setter(const Setter&) = delete;
    Setter& operator=(const Setter&) = delete;

    // The write's frame: from the own address, priority 6, `length` data
    // bytes preset to 0xFF, the plan's DGN and fixed bytes, then the value.
    HeldFrame BuildFrame() const;
    virtual bool CheckPending(std::span<const std::uint8_t> received);
    // pending := flag; true exactly when the flag is 0 and a write was pending.
    virtual bool SetPending(bool flag);
    virtual int IsWriter() const { return 0; }
    PacketPlan* GetPlan() { return plan_.get(); }
    const PacketPlan* GetPlan() const { return plan_.get(); }
    virtual void AddBytePointer(ByteRef ref, bool replace_first);
    // A byte of the frame comes from a value the module reports (`state` is
    // that value's, `name` names it): the instance another item reads. A
    // frame is built only while each such value is current; a forgotten
    // one would go out as 0xFF, which addresses every instance.
    void TakeByteFrom(const ValueState* state, std::string name);
    // The name of a value the frame takes a byte from that is not current;
    // nothing when every one is.
    std::optional<std::string> ForgottenSource() const;
    virtual std::uint32_t GetDGN() const { return plan_->GetDGN(); }
    virtual void WriteDefinition(values::DefinitionStream& out) const;
    // The value bytes the last parsed text left alone (the item's window
    // does not show them): they go out as "no change" (0xFF) and a write is
    // judged by the others alone. Only setters of whole bytes keep them.
    virtual void SetUnshown(std::vector<bool> /*bytes*/) {}
    // What the write changes in the module: its frame (DGN and fixed bytes)
    // and the bytes and bits of the value. Two setters with the same key
    // write the same field; empty for a setter that writes no field.
    virtual std::string FieldKey() const { return {}; }

    std::span<std::uint8_t> value() { return value_; }
    std::span<const std::uint8_t> value() const { return value_; }
    int length() const { return length_; }
    bool pending() const { return pending_; }

  protected:
    Setter(std::unique_ptr<PacketPlan> plan, std::size_t value_size);
    // The class's own value bytes into the message (after the plan's).
    virtual void WriteValue(std::span<std::uint8_t> data) const;
    // Logs a placement that runs past the frame; such a setter then writes
    // no value (true when the placement fits).
    bool CheckPlacement(const char* kind, int index, int width);
    void WritePrepLines(values::DefinitionStream& out, const char* type) const;

    std::vector<std::uint8_t> value_;
    int length_;
    std::unique_ptr<PacketPlan> plan_;
    bool pending_ = false;

  private:
    struct Source {
        const ValueState* state;
        std::string name;
    };
    std::vector<Source> sources_;
};

// The line that names a write held back because a value it takes a byte
// from is not current: it goes once the module reports that value again.
std::string NotSentLine(const std::string& what, const std::string& forgotten);

// A value of `width` bytes at a byte index.
class SetIndexed : public Setter {
  public:
    int index() const { return index_; }
    // The bytes written at the index.
    int width() const { return width_; }
    int IsWriter() const override { return 1; }
    // The value must come back exactly, save the bytes it leaves alone.
    bool CheckPending(std::span<const std::uint8_t> received) override;
    void WriteDefinition(values::DefinitionStream& out) const override;
    void SetUnshown(std::vector<bool> bytes) override { unshown_ = std::move(bytes); }
    std::string FieldKey() const override;

  protected:
    SetIndexed(const char* name, int index, int width, std::size_t buffer,
               std::unique_ptr<PacketPlan> plan);
    void WriteValue(std::span<std::uint8_t> data) const override;

    const char* name_;
    int index_;
    int width_;
    bool fits_;
    std::vector<bool> unshown_;
};

class SetByte : public SetIndexed {
  public:
    SetByte(int index, std::unique_ptr<PacketPlan> plan);
};

class SetBits : public SetByte {
  public:
    SetBits(int index, int position, int count, std::unique_ptr<PacketPlan> plan);
    void WriteDefinition(values::DefinitionStream& out) const override;
    std::string FieldKey() const override;
    int position() const { return position_; }
    int count() const { return count_; }

  protected:
    void WriteValue(std::span<std::uint8_t> data) const override;

  private:
    int position_;
    int count_;
    // Where the value's bits go in the frame: those that lie in the byte.
    rvc::Field place_;
};

class SetFlag : public SetBits {
  public:
    SetFlag(int index, int position, std::unique_ptr<PacketPlan> plan)
        : SetBits(index, position, 2, std::move(plan)) {}
};

class SetWord : public SetIndexed {
  public:
    SetWord(int index, std::unique_ptr<PacketPlan> plan);
};

class Set3Byte : public SetIndexed {
  public:
    Set3Byte(int index, std::unique_ptr<PacketPlan> plan);
};

class SetUint : public SetIndexed {
  public:
    SetUint(int index, std::unique_ptr<PacketPlan> plan);
};

class Set6Byte : public SetIndexed {
  public:
    Set6Byte(int index, std::unique_ptr<PacketPlan> plan);
};

// The text goes out in several frames, built by its text item.
class SetString36Char : public Setter {
  public:
    explicit SetString36Char(std::unique_ptr<PacketPlan> plan);
    int IsWriter() const override { return 1; }
    bool CheckPending(std::span<const std::uint8_t> received) override;
    void WriteDefinition(values::DefinitionStream& out) const override;

  protected:
    void WriteValue(std::span<std::uint8_t> /*data*/) const override {}
};

}  // namespace qx::toolkit
