// Entry kinds whose frames are matched or built differently from the plain
// kinds: the target module's proprietary properties (told apart by a few
// leading prefix bytes), generator auto-start criterion settings (matched by
// a criterion selector byte), entries with explicit instance bytes, the
// product identification, whole packets and multi-packet texts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "caldrin/dictionary/dict_entry.h"
#include "rvc/j1939.h"

namespace qx::caldrin {

// The proprietary answer DGN: 0x0EF00 addressed to the tool's address.
inline constexpr std::int32_t kProprietaryAnswerDgn = 0x0EF00 | qx::j1939::kHubAddress;

// What every proprietary kind adds: its prefixes and the plans built on them.
class PropPlans {
  public:
    PropPlans(const std::vector<qx::toolkit::ByteRef>& answer_prefix,
              const std::vector<qx::toolkit::ByteRef>& command_prefix)
        : answer_prefix_(answer_prefix), command_prefix_(command_prefix) {}

    // The answer plan on the status DGN; the command plan on the command DGN,
    // or the command DGN := 0 when the command prefix is not 1 to 4 bytes.
    void Build(const qx::toolkit::TargetRecord& device, std::int32_t status_dgn,
               std::int32_t& command_dgn);
    // True when every answer prefix byte equals the frame's byte.
    bool Answers(const dict::FrameData& frame) const;
    qx::toolkit::Specifier* MakeSpecifier(const qx::toolkit::TargetRecord* device) const;
    // A copy of the command plan, long enough for `last_byte`.
    std::unique_ptr<qx::toolkit::PacketPlan> CommandPlan(int last_byte) const;

  private:
    std::vector<qx::toolkit::ByteRef> answer_prefix_;
    std::vector<qx::toolkit::ByteRef> command_prefix_;
    std::shared_ptr<const qx::toolkit::PacketPlan> answer_plan_;
    std::shared_ptr<const qx::toolkit::PacketPlan> command_plan_;
};

class DictByteProp : public DictByte {
  public:
    DictByteProp(std::string name, const qx::toolkit::TargetRecord* device,
                 const qx::values::ValueMaker* maker,
                 std::vector<qx::toolkit::ByteRef> answer_prefix,
                 std::vector<qx::toolkit::ByteRef> command_prefix, int byte_index);

    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
    void DescribeFrame(DescriptionList& list, const dict::FrameData& frame) override;

    const PropPlans& plans() const { return plans_; }

  protected:
    DictEntry* MakeTwin() const override;

    PropPlans plans_;
};

class DictBitsProp : public DictByteProp {
  public:
    DictBitsProp(std::string name, const qx::toolkit::TargetRecord* device,
                 const qx::values::ValueMaker* maker,
                 std::vector<qx::toolkit::ByteRef> answer_prefix,
                 std::vector<qx::toolkit::ByteRef> command_prefix, int byte_index, int bit,
                 int count);

    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
    void DescribeFrame(DescriptionList& list, const dict::FrameData& frame) override;

  protected:
    int bit_;
    int count_;
    std::uint8_t mask_;
};

class DictFlagProp : public DictBitsProp {
  public:
    DictFlagProp(std::string name, const qx::toolkit::TargetRecord* device,
                 const qx::values::ValueMaker* maker,
                 std::vector<qx::toolkit::ByteRef> answer_prefix,
                 std::vector<qx::toolkit::ByteRef> command_prefix, int byte_index, int bit)
        : DictBitsProp(std::move(name), device, maker, std::move(answer_prefix),
                       std::move(command_prefix), byte_index, bit, 2) {}
};

// 16, 24 or 32 bits of a proprietary message.
class DictMultiByteProp : public DictMultiByte {
  public:
    DictMultiByteProp(std::string name, const qx::toolkit::TargetRecord* device,
                      const qx::values::ValueMaker* maker,
                      std::vector<qx::toolkit::ByteRef> answer_prefix,
                      std::vector<qx::toolkit::ByteRef> command_prefix, int byte_index, int width);

    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
    void DescribeFrame(DescriptionList& list, const dict::FrameData& frame) override;

  protected:
    PropPlans plans_;
};

class DictWordProp : public DictMultiByteProp {
  public:
    DictWordProp(std::string name, const qx::toolkit::TargetRecord* device,
                 const qx::values::ValueMaker* maker,
                 std::vector<qx::toolkit::ByteRef> answer_prefix,
                 std::vector<qx::toolkit::ByteRef> command_prefix, int byte_index)
        : DictMultiByteProp(std::move(name), device, maker, std::move(answer_prefix),
                            std::move(command_prefix), byte_index, 2) {}
};

class Dict3ByteProp : public DictMultiByteProp {
  public:
    Dict3ByteProp(std::string name, const qx::toolkit::TargetRecord* device,
                  const qx::values::ValueMaker* maker,
                  std::vector<qx::toolkit::ByteRef> answer_prefix,
                  std::vector<qx::toolkit::ByteRef> command_prefix, int byte_index)
        : DictMultiByteProp(std::move(name), device, maker, std::move(answer_prefix),
                            std::move(command_prefix), byte_index, 3) {}
};

class DictUintProp : public DictMultiByteProp {
  public:
    DictUintProp(std::string name, const qx::toolkit::TargetRecord* device,
                 const qx::values::ValueMaker* maker,
                 std::vector<qx::toolkit::ByteRef> answer_prefix,
                 std::vector<qx::toolkit::ByteRef> command_prefix, int byte_index)
        : DictMultiByteProp(std::move(name), device, maker, std::move(answer_prefix),
                            std::move(command_prefix), byte_index, 4) {}
};

// Generator auto-start criterion settings: status frames carry the
// criterion number in data byte 0 and the criterion selector in byte 2
// (status DGN 0x1FEFE) or byte 1 (0x1FED2).
class DictCritSetting : public DictMultiByte {
  public:
    // width 1 for the byte and bit kinds, 2 for the word kind; count 0 for a whole byte.
    DictCritSetting(std::string name, const qx::toolkit::TargetRecord* device,
                    std::int32_t status_dgn, std::int32_t command_dgn, std::uint8_t criterion,
                    const qx::values::ValueMaker* maker, int byte_index, int width, int bit,
                    int count);

    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
    void DescribeFrame(DescriptionList& list, const dict::FrameData& frame) override;

    std::uint8_t criterion() const { return criterion_; }

  protected:
    DictEntry* MakeTwin() const override;

    std::uint8_t criterion_;
    int bit_;
    int count_;
};

class DictByte_AGSCritSetting : public DictCritSetting {
  public:
    DictByte_AGSCritSetting(std::string name, const qx::toolkit::TargetRecord* device,
                            std::int32_t status_dgn, std::int32_t command_dgn,
                            std::uint8_t criterion, const qx::values::ValueMaker* maker,
                            int byte_index)
        : DictCritSetting(std::move(name), device, status_dgn, command_dgn, criterion, maker,
                          byte_index, 1, 0, 0) {}
};

class DictFlag_AGSCritSetting : public DictCritSetting {
  public:
    DictFlag_AGSCritSetting(std::string name, const qx::toolkit::TargetRecord* device,
                            std::int32_t status_dgn, std::int32_t command_dgn,
                            std::uint8_t criterion, const qx::values::ValueMaker* maker,
                            int byte_index, int bit)
        : DictCritSetting(std::move(name), device, status_dgn, command_dgn, criterion, maker,
                          byte_index, 1, bit, 2) {}
};

class DictWord_AGSCritSetting : public DictCritSetting {
  public:
    DictWord_AGSCritSetting(std::string name, const qx::toolkit::TargetRecord* device,
                            std::int32_t status_dgn, std::int32_t command_dgn,
                            std::uint8_t criterion, const qx::values::ValueMaker* maker,
                            int byte_index)
        : DictCritSetting(std::move(name), device, status_dgn, command_dgn, criterion, maker,
                          byte_index, 2, 0, 0) {}
};

// Entries whose items match, and write, a fixed series of leading data
// bytes. A lookup's non-empty pattern overlays the kept bytes (and stays).
// They never get a command twin.
class DictExplicitInstanceBits : public DictBits {
  public:
    DictExplicitInstanceBits(std::string name, const qx::toolkit::TargetRecord* device,
                             std::int32_t status_dgn, std::int32_t command_dgn,
                             std::vector<qx::toolkit::ByteRef> instance_bytes,
                             const qx::values::ValueMaker* maker, int byte_index, int bit,
                             int count, dict::InstanceTitleFormatter title);

    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
    void DescribeFrame(DescriptionList& list, const dict::FrameData& frame) override;
    void AddCommandTwin(Dictionary&) override {}

    const std::vector<qx::toolkit::ByteRef>& instance_bytes() const { return instance_bytes_; }

  protected:
    std::vector<qx::toolkit::ByteRef> instance_bytes_;
};

class DictExplicitInstanceFlag : public DictExplicitInstanceBits {
  public:
    DictExplicitInstanceFlag(std::string name, const qx::toolkit::TargetRecord* device,
                             std::int32_t status_dgn, std::int32_t command_dgn,
                             std::vector<qx::toolkit::ByteRef> instance_bytes,
                             const qx::values::ValueMaker* maker, int byte_index, int bit,
                             dict::InstanceTitleFormatter title)
        : DictExplicitInstanceBits(std::move(name), device, status_dgn, command_dgn,
                                   std::move(instance_bytes), maker, byte_index, bit, 2, title) {}
    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
};

class DictExplicitInstanceWord : public DictWord {
  public:
    DictExplicitInstanceWord(std::string name, const qx::toolkit::TargetRecord* device,
                             std::int32_t status_dgn, std::int32_t command_dgn,
                             std::vector<qx::toolkit::ByteRef> instance_bytes,
                             const qx::values::ValueMaker* maker, int byte_index,
                             dict::InstanceTitleFormatter title);

    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
    void DescribeFrame(DescriptionList& list, const dict::FrameData& frame) override;
    void AddCommandTwin(Dictionary&) override {}

    const std::vector<qx::toolkit::ByteRef>& instance_bytes() const { return instance_bytes_; }

  private:
    std::vector<qx::toolkit::ByteRef> instance_bytes_;
};

// The product identification text, "make*model*serial*unit*".
class DictProductID : public DictEntry {
  public:
    DictProductID(std::string name, const qx::toolkit::TargetRecord* device,
                  std::int32_t status_dgn);
    void DescribeFrame(DescriptionList& list, const dict::FrameData& frame) override;
};

// All eight data bytes.
class DictFullPacket : public DictEntry {
  public:
    DictFullPacket(std::string name, const qx::toolkit::TargetRecord* device,
                   std::int32_t status_dgn, std::int32_t command_dgn,
                   const qx::values::ValueMaker* maker, dict::InstanceTitleFormatter title);
    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
    void DescribeFrame(DescriptionList& list, const dict::FrameData& frame) override;
    // Its items take every frame of the DGN, whatever the selector.
    int InstanceByte() const override { return -1; }

  protected:
    DictEntry* MakeTwin() const override;
};

// A text of up to 36 characters received in pieces: the byte before the
// text start byte holds a count (top three bits) and a position (low five).
class DictString36Char : public DictEntry {
  public:
    DictString36Char(std::string name, const qx::toolkit::TargetRecord* device,
                     std::int32_t status_dgn, std::int32_t command_dgn,
                     const qx::values::ValueMaker* maker, int text_start,
                     dict::InstanceTitleFormatter title);
    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
    void DescribeFrame(DescriptionList& list, const dict::FrameData& frame) override;
    // Its items take every frame of the DGN, whatever the selector.
    int InstanceByte() const override { return -1; }

    int layout() const { return text_start_ == 3 ? 1 : 0; }

  protected:
    DictEntry* MakeTwin() const override;
    // Adds the frame's piece to the assembly and describes the text so far.
    void Assemble(DescriptionList& list, const dict::FrameData& frame);

    int text_start_;
    std::array<std::uint8_t, 37> assembly_{};
};

class DictString36CharProp : public DictString36Char {
  public:
    DictString36CharProp(std::string name, const qx::toolkit::TargetRecord* device,
                         const qx::values::ValueMaker* maker,
                         std::vector<qx::toolkit::ByteRef> answer_prefix,
                         std::vector<qx::toolkit::ByteRef> command_prefix, int text_start);
    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
    void DescribeFrame(DescriptionList& list, const dict::FrameData& frame) override;

  private:
    PropPlans plans_;
};

}  // namespace qx::caldrin
