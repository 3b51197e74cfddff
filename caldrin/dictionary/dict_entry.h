// Dictionary entries: each describes one named data item of the RV-C
// protocol once (the DGN that carries it, where it sits, how it is shown)
// and makes a new data item for it on every lookup. Entries also turn
// received frames into (title, value text) lines for the sniffer.
//
// Entries, and the specifiers and setters of the items they make, live
// until the process ends (KeepEntry, KeepModelObject): dictionaries only
// list entries, several dictionaries may list one entry, and items keep
// plain pointers to their specifier and setter.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "caldrin/dictionary/frame_bytes.h"
#include "caldrin/dictionary/title_formatters.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/model/datum.h"
#include "toolkit/model/description.h"
#include "toolkit/model/packet_plan.h"
#include "toolkit/values/value_maker.h"

namespace qx::caldrin {

class Dictionary;

// Frame descriptions waiting for the sniffer: (title, value text), each
// keyed to its sniffer line by the dictionary that describes the frame.
using DescriptionList = qx::toolkit::DescriptionPairs;
// Entry i constrains data byte i to the referenced byte; none accepts any.
using InstancePattern = std::vector<qx::toolkit::ByteRef>;

class DictEntry {
  public:
    DictEntry(std::string name, const qx::toolkit::TargetRecord* device, std::int32_t status_dgn,
              std::int32_t command_dgn, const qx::values::ValueMaker* maker, int selector,
              dict::InstanceTitleFormatter title);
    virtual ~DictEntry() = default;
    DictEntry(const DictEntry&) = delete;
    DictEntry& operator=(const DictEntry&) = delete;

    virtual std::unique_ptr<qx::toolkit::Datum> MakeDatumFromParents(
        const std::vector<qx::toolkit::Datum*>& parents);
    virtual std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern);
    virtual void DescribeFrame(DescriptionList& list, const dict::FrameData& frame);
    virtual void Register(Dictionary& dictionary);
    virtual void AddCommandTwin(Dictionary& dictionary);
    virtual void SetDevice(const qx::toolkit::TargetRecord* device) { device_ = device; }

    void SetIdentifier(std::int32_t number, std::string text) {
        identifier_ = number;
        identifier_text_ = std::move(text);
    }

    const std::string& name() const { return name_; }
    std::int32_t status_dgn() const { return status_dgn_; }
    std::int32_t command_dgn() const { return command_dgn_; }
    std::int32_t identifier() const { return identifier_; }
    const qx::toolkit::TargetRecord* device() const { return device_; }
    const qx::values::ValueMaker* maker() const { return maker_; }
    int selector() const { return selector_; }

    // The data byte that holds the instance of the entry's items, or -1 when
    // they have none; the sniffer keeps a line per instance.
    virtual int InstanceByte() const { return selector_ != 0 ? 0 : -1; }

    // True when items get a setter of their own: the entry has a command DGN
    // and its formatter takes typed text (one that only shows a value, such
    // as a raw 5-byte hex dump, is never offered for editing).
    bool OffersWrites() const;

    // The name of an entry's command twin: its first two characters upper-cased.
    static std::string TwinName(const std::string& name);
    // 1 when the title formatter gives an instance, else 0.
    static int DerivedSelector(dict::InstanceTitleFormatter title);

  protected:
    // Makes the twin that shows commands: the same kind with the command DGN
    // as its status DGN and no command; nullptr for kinds without a twin.
    virtual DictEntry* MakeTwin() const { return nullptr; }
    void FinishItem(qx::toolkit::Datum& item) const;
    // A specifier that never matches, for entries whose status DGN is 0.
    qx::toolkit::Specifier* ListenNowhere() const;

    std::int32_t status_dgn_;
    std::int32_t command_dgn_;
    std::int32_t identifier_ = -1;
    std::string identifier_text_;
    std::vector<qx::toolkit::ParamRef> parent_refs_;
    const qx::toolkit::TargetRecord* device_;
    const qx::values::ValueMaker* maker_;
    std::string name_;
    dict::InstanceTitleFormatter title_;
    int selector_;
};

// Keeps an entry until the process ends and answers it.
template <typename T>
T* KeepEntry(std::unique_ptr<T> entry);
DictEntry* KeepEntryBase(std::unique_ptr<DictEntry> entry);
template <typename T>
T* KeepEntry(std::unique_ptr<T> entry) {
    T* raw = entry.get();
    KeepEntryBase(std::move(entry));
    return raw;
}
template <typename T, typename... Args>
T* NewEntry(Args&&... args) {
    return KeepEntry(std::make_unique<T>(std::forward<Args>(args)...));
}

// Keeps a specifier or setter of an item until the process ends.
qx::toolkit::Specifier* KeepModelObject(std::unique_ptr<qx::toolkit::Specifier> specifier);
qx::toolkit::Setter* KeepModelObject(std::unique_ptr<qx::toolkit::Setter> setter);

// A plan whose byte list reaches at least up to `last_byte` (exclusive), so
// that a setter's frame is long enough for a value that lies past the
// eighth data byte; the added bytes go out as 0xFF.
std::unique_ptr<qx::toolkit::PacketPlan> PlanReaching(qx::toolkit::DgnRef dgn,
                                                      std::vector<qx::toolkit::ByteRef> bytes,
                                                      std::vector<qx::toolkit::ParamRef> params,
                                                      int last_byte);

// One byte at a byte index. Selector given explicitly or derived from the
// title formatter; the byte kind takes its item's instance from pattern
// entry (selector - 1), every other kind from entry 0.
class DictByte : public DictEntry {
  public:
    DictByte(std::string name, const qx::toolkit::TargetRecord* device, std::int32_t status_dgn,
             std::int32_t command_dgn, const qx::values::ValueMaker* maker, int byte_index,
             dict::InstanceTitleFormatter title);
    DictByte(std::string name, const qx::toolkit::TargetRecord* device, std::int32_t status_dgn,
             std::int32_t command_dgn, const qx::values::ValueMaker* maker, int selector,
             int byte_index, dict::InstanceTitleFormatter title);

    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
    void DescribeFrame(DescriptionList& list, const dict::FrameData& frame) override;
    int InstanceByte() const override { return selector_ != 0 ? selector_ - 1 : -1; }

    int byte_index() const { return byte_index_; }

  protected:
    DictEntry* MakeTwin() const override;
    // The instance specifier or plain DGN specifier of an item, and its title.
    qx::toolkit::Specifier* MakeSpecifier(const InstancePattern& pattern, int instance_index,
                                          bool with_parents) const;
    std::string ItemTitle(const qx::toolkit::Specifier& specifier) const;
    // The setter plan: the pattern's bytes when the item has an instance.
    std::unique_ptr<qx::toolkit::PacketPlan> CommandPlan(const InstancePattern& pattern,
                                                         bool with_parents, int width) const;

    int byte_index_;
};

class DictBits : public DictByte {
  public:
    DictBits(std::string name, const qx::toolkit::TargetRecord* device, std::int32_t status_dgn,
             std::int32_t command_dgn, const qx::values::ValueMaker* maker, int byte_index, int bit,
             int count, dict::InstanceTitleFormatter title);
    DictBits(std::string name, const qx::toolkit::TargetRecord* device, std::int32_t status_dgn,
             std::int32_t command_dgn, const qx::values::ValueMaker* maker, int selector,
             int byte_index, int bit, int count, dict::InstanceTitleFormatter title);

    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
    void DescribeFrame(DescriptionList& list, const dict::FrameData& frame) override;
    int InstanceByte() const override { return DictEntry::InstanceByte(); }

    int bit() const { return bit_; }
    int count() const { return count_; }
    std::uint8_t mask() const { return mask_; }

  protected:
    DictEntry* MakeTwin() const override;
    std::uint8_t Field(const dict::FrameData& frame) const;

    int bit_;
    int count_;
    std::uint8_t mask_;
};

class DictFlag : public DictBits {
  public:
    DictFlag(std::string name, const qx::toolkit::TargetRecord* device, std::int32_t status_dgn,
             std::int32_t command_dgn, const qx::values::ValueMaker* maker, int byte_index, int bit,
             dict::InstanceTitleFormatter title)
        : DictBits(std::move(name), device, status_dgn, command_dgn, maker, byte_index, bit, 2,
                   title) {}

  protected:
    DictEntry* MakeTwin() const override;
};

// A bit field shown whatever its value and never written.
class DictRawBits : public DictBits {
  public:
    using DictBits::DictBits;
    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
    void DescribeFrame(DescriptionList& list, const dict::FrameData& frame) override;

  protected:
    DictEntry* MakeTwin() const override;
};

// A little-endian value of 2, 3, 4 or 5 bytes.
class DictMultiByte : public DictByte {
  public:
    DictMultiByte(std::string name, const qx::toolkit::TargetRecord* device,
                  std::int32_t status_dgn, std::int32_t command_dgn,
                  const qx::values::ValueMaker* maker, int selector, int byte_index,
                  dict::InstanceTitleFormatter title, int width);

    std::unique_ptr<qx::toolkit::Datum> MakeDatum(InstancePattern pattern) override;
    void DescribeFrame(DescriptionList& list, const dict::FrameData& frame) override;
    int InstanceByte() const override { return DictEntry::InstanceByte(); }

    int width() const { return width_; }

  protected:
    DictEntry* MakeTwin() const override;
    // The item of the width on a specifier and setter.
    std::unique_ptr<qx::toolkit::Datum> MakeItem(std::string title,
                                                 qx::toolkit::Specifier* specifier,
                                                 qx::toolkit::Setter* setter) const;
    std::unique_ptr<qx::toolkit::Setter> MakeSetter(
        std::unique_ptr<qx::toolkit::PacketPlan> plan) const;

    int width_;
};

class DictWord : public DictMultiByte {
  public:
    DictWord(std::string name, const qx::toolkit::TargetRecord* device, std::int32_t status_dgn,
             std::int32_t command_dgn, const qx::values::ValueMaker* maker, int byte_index,
             dict::InstanceTitleFormatter title)
        : DictMultiByte(std::move(name), device, status_dgn, command_dgn, maker,
                        DerivedSelector(title), byte_index, title, 2) {}
    DictWord(std::string name, const qx::toolkit::TargetRecord* device, std::int32_t status_dgn,
             std::int32_t command_dgn, const qx::values::ValueMaker* maker, int selector,
             int byte_index, dict::InstanceTitleFormatter title)
        : DictMultiByte(std::move(name), device, status_dgn, command_dgn, maker, selector,
                        byte_index, title, 2) {}
};

class Dict3Byte : public DictMultiByte {
  public:
    Dict3Byte(std::string name, const qx::toolkit::TargetRecord* device, std::int32_t status_dgn,
              std::int32_t command_dgn, const qx::values::ValueMaker* maker, int byte_index,
              dict::InstanceTitleFormatter title)
        : DictMultiByte(std::move(name), device, status_dgn, command_dgn, maker,
                        DerivedSelector(title), byte_index, title, 3) {}
};

class DictUint : public DictMultiByte {
  public:
    DictUint(std::string name, const qx::toolkit::TargetRecord* device, std::int32_t status_dgn,
             std::int32_t command_dgn, const qx::values::ValueMaker* maker, int byte_index,
             dict::InstanceTitleFormatter title)
        : DictMultiByte(std::move(name), device, status_dgn, command_dgn, maker,
                        DerivedSelector(title), byte_index, title, 4) {}
};

class Dict5Byte : public DictMultiByte {
  public:
    Dict5Byte(std::string name, const qx::toolkit::TargetRecord* device, std::int32_t status_dgn,
              std::int32_t command_dgn, const qx::values::ValueMaker* maker, int byte_index,
              dict::InstanceTitleFormatter title)
        : DictMultiByte(std::move(name), device, status_dgn, command_dgn, maker,
                        DerivedSelector(title), byte_index, title, 5) {}
};

}  // namespace qx::caldrin
