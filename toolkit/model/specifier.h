// Specifiers decide whether a received record belongs to a data item.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/framework/frame_record.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/model/packet_plan.h"
#include "toolkit/values/definition_stream.h"

namespace qx::toolkit {

// Any record from the device (every record at all on the broadcast record).
class Specifier {
  public:
    explicit Specifier(const TargetRecord* device) : device_(device) {}
    virtual ~Specifier() = default;
    Specifier(const Specifier&) = delete;
    Specifier& operator=(const Specifier&) = delete;

    virtual void SetDevice(const TargetRecord* device) { device_ = device; }
    virtual bool Matches(const FrameRecord& record) const;
    virtual void AddBytePointer(ByteRef /*ref*/, bool /*replace_first*/) {}
    virtual std::uint8_t GetInstance() const { return 255; }
    virtual std::string InstanceSuffix() const { return {}; }
    virtual std::string InstanceText() const { return {}; }
    // The instance is another item's value (as the module reports it), not
    // a number fixed when the item was made: the title follows that value.
    virtual bool InstanceFollowsValue() const { return false; }
    virtual std::uint32_t GetDGN() const { return 0; }
    // The DGN of every frame it can match, as the reference it reads at each
    // frame (so it follows the target); nullptr when any DGN may match.
    virtual DgnRef FrameDgnRef() const { return nullptr; }
    // The same for data byte 0: the reference it must equal, or nullptr.
    virtual ByteRef FrameFirstByteRef() const { return nullptr; }
    virtual void WriteDefinition(values::DefinitionStream& out) const;

    const TargetRecord* device() const { return device_; }

  protected:
    // A frame record (code 0x00 or 0x03) from the device, or from anyone
    // when the device is the broadcast record.
    bool FromDevice(const FrameRecord& record) const;

    const TargetRecord* device_;
};

// Frames of one DGN from the device.
class SpecByDGN : public Specifier {
  public:
    SpecByDGN(const TargetRecord* device, DgnRef dgn) : Specifier(device), dgn_(dgn) {}
    bool Matches(const FrameRecord& record) const override;
    std::uint32_t GetDGN() const override { return dgn_ != nullptr ? *dgn_ : 0; }
    DgnRef FrameDgnRef() const override { return dgn_; }
    void WriteDefinition(values::DefinitionStream& out) const override;

    DgnRef dgn_ref() const { return dgn_; }

  protected:
    DgnRef dgn_;
};

// Frames of one DGN whose data bytes equal the set instance references.
class SpecByInstance : public SpecByDGN {
  public:
    SpecByInstance(const TargetRecord* device, DgnRef dgn, std::vector<ByteRef> instances,
                   std::vector<ParamRef> params, int instance_index);
    bool Matches(const FrameRecord& record) const override;
    std::uint8_t GetInstance() const override;
    std::string InstanceSuffix() const override;
    std::string InstanceText() const override;
    bool InstanceFollowsValue() const override;
    ByteRef FrameFirstByteRef() const override {
        return instances_.empty() ? nullptr : instances_.front();
    }
    void WriteDefinition(values::DefinitionStream& out) const override;

  private:
    std::vector<ParamRef> params_;
    std::vector<ByteRef> instances_;
    int instance_index_;
};

// Frames the plan accepts, from the device.
class SpecByPlan : public Specifier {
  public:
    SpecByPlan(const TargetRecord* device, std::unique_ptr<PacketPlan> plan);
    bool Matches(const FrameRecord& record) const override;
    void AddBytePointer(ByteRef ref, bool replace_first) override;
    std::uint32_t GetDGN() const override { return plan_->GetDGN(); }
    DgnRef FrameDgnRef() const override { return plan_->dgn_ref(); }
    ByteRef FrameFirstByteRef() const override {
        return plan_->bytes().empty() ? nullptr : plan_->bytes().front();
    }
    void WriteDefinition(values::DefinitionStream& out) const override;

    PacketPlan& plan() { return *plan_; }

  private:
    std::unique_ptr<PacketPlan> plan_;
};

}  // namespace qx::toolkit
