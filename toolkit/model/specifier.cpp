/*
 * Implements the matching rule of each specifier kind and the mask and match lines each one writes
 * into an item definition. Every kind except the plain one starts from FromDevice, which takes
 * only frame records from the chosen device, or from any source when there is no device or its
 * address is 0xFF. SpecByDGN then narrows by the referenced DGN, SpecByInstance also by data
 * bytes, and SpecByPlan by its packet plan. References are read on each call, so a match follows
 * the values they point at. Changing byte pointers in a plan tells the master parser to re-index
 * its items.
 */
#include "toolkit/model/specifier.h"

#include <functional>

#include "platform/text.h"
#include "toolkit/framework/tool_globals.h"
#include "toolkit/model/master_parser.h"

using namespace qx::values;

namespace qx::toolkit {

using qx::platform::StrPrintf;

namespace {

// A reference the master parser indexes its items by was replaced.
void FrameRefsChanged() {
    // Without a master parser there is no index to refresh.
    if (QXMasterParser* master = Globals().master_parser) {
        master->ItemsChanged();
    }
}

}  // namespace

bool Specifier::FromDevice(const FrameRecord& record) const {
    if (!record.IsFrame()) {
        return false;
    }
    // Records that are not frames are refused before the device is looked at, even when there is
    // no device.
    return device_ == nullptr || device_->address == 0xFF || record.source() == device_->address;
}

bool Specifier::Matches(const FrameRecord& record) const {
    // With no device, or the 0xFF address, the base kind accepts every record, including those
    // that are not frames.
    if (device_ == nullptr || device_->address == 0xFF) {
        return true;
    }
    return FromDevice(record);
}

void Specifier::WriteDefinition(DefinitionStream& out) const {
    // The mask covers only the first field, so the match line compares the device address and
    // ignores the DGN and data.
    out.Line("SpecMask", "FF.00000:00.00.00.00.00.00.00.00");
    out.Line("SpecMatch", ByteRefText(device_ != nullptr ? &device_->address : nullptr) +
                              ".00000:00.00.00.00.00.00.00.00");
}

bool SpecByDGN::Matches(const FrameRecord& record) const {
    // A null DGN reference matches nothing, unlike a null device.
    return FromDevice(record) && dgn_ != nullptr && record.dgn() == *dgn_;
}

void SpecByDGN::WriteDefinition(DefinitionStream& out) const {
    out.Line("SpecMask", "00.FFFFF:00.00.00.00.00.00.00.00");
    out.Line("SpecMatch", "00." + DgnRefText(dgn_) + ":00.00.00.00.00.00.00.00");
}

SpecByInstance::SpecByInstance(const TargetRecord* device, DgnRef dgn,
                               std::vector<ByteRef> instances, std::vector<ParamRef> params,
                               int instance_index)
    : SpecByDGN(device, dgn),
      params_(std::move(params)),
      instances_(std::move(instances)),
      instance_index_(instance_index) {}

bool SpecByInstance::Matches(const FrameRecord& record) const {
    if (!SpecByDGN::Matches(record)) {
        return false;
    }
    // Instance i is compared with data byte i. A null entry accepts any byte at that place.
    for (std::size_t i = 0; i < instances_.size(); ++i) {
        if (instances_[i] != nullptr && *instances_[i] != record.Data(i)) {
            return false;
        }
    }
    return true;
}

std::uint8_t SpecByInstance::GetInstance() const {
    // Returns 255, the base class's value, when the index is negative, past the list, or picks a
    // null reference.
    if (instance_index_ < 0 || static_cast<std::size_t>(instance_index_) >= instances_.size() ||
        instances_[static_cast<std::size_t>(instance_index_)] == nullptr) {
        return 255;
    }
    return *instances_[static_cast<std::size_t>(instance_index_)];
}

std::string SpecByInstance::InstanceSuffix() const {
    // %3d right-aligns the number in three places: instance 7 gives " [  7]", and no instance
    // gives " [255]".
    return StrPrintf(" [%3d]", GetInstance());
}

bool SpecByInstance::InstanceFollowsValue() const {
    if (instance_index_ < 0 || static_cast<std::size_t>(instance_index_) >= instances_.size()) {
        return false;
    }
    const ByteRef ref = instances_[static_cast<std::size_t>(instance_index_)];
    // std::less orders pointers into different objects as well.
    const std::less<ByteRef> before;
    // A reference inside the ByteConstants table, tested as a half-open range from data() to
    // data() + size(), is a fixed number rather than another item's value.
    const bool fixed = !before(ref, ByteConstants.data()) &&
                       before(ref, ByteConstants.data() + ByteConstants.size());
    // A null or fixed reference gives false. Only a reference to a value elsewhere gives true.
    return ref != nullptr && !fixed;
}

std::string SpecByInstance::InstanceText() const {
    std::string text;
    for (ByteRef ref : instances_) {
        // %02d prints in decimal, so byte 10 gives ":10". A null entry gives ":00".
        text += ref != nullptr ? StrPrintf(":%02d", *ref) : std::string(":00");
    }
    return text;
}

void SpecByInstance::WriteDefinition(DefinitionStream& out) const {
    // At least eight fields are written: a short instance list is filled out with 00 in both
    // lines, and a longer list is written in full.
    const std::size_t count = std::max<std::size_t>(8, instances_.size());
    std::string mask = "00.FFFFF:";
    std::string match = "00." + DgnRefText(dgn_) + ":";
    for (std::size_t i = 0; i < count; ++i) {
        const ByteRef ref = i < instances_.size() ? instances_[i] : nullptr;
        const ParamRef param = i < params_.size() ? params_[i] : nullptr;
        if (i > 0) {
            mask += ".";
            match += ".";
        }
        mask += ref != nullptr ? "FF" : "00";
        // A set instance with a parameter writes a $n placeholder instead of the byte's text. A
        // parameter beside a null instance is ignored.
        if (ref != nullptr && param != nullptr) {
            match += StrPrintf("$%d", *param);
        } else if (ref != nullptr) {
            match += ByteRefText(ref);
        } else {
            match += "00";
        }
    }
    out.Line("SpecMask", mask);
    out.Line("SpecMatch", match);
}

SpecByPlan::SpecByPlan(const TargetRecord* device, std::unique_ptr<PacketPlan> plan)
    : Specifier(device),
      plan_(plan != nullptr ? std::move(plan) : std::make_unique<PacketPlan>()) {}

bool SpecByPlan::Matches(const FrameRecord& record) const {
    return FromDevice(record) && plan_->Matches(record.dgn(), record);
}

void SpecByPlan::AddBytePointer(ByteRef ref, bool replace_first) {
    plan_->AddBytePointer(ref, replace_first);
    // The plan's references are what the master parser indexes items by, so it is told after every
    // change.
    FrameRefsChanged();
}

void SpecByPlan::WriteDefinition(DefinitionStream& out) const {
    // The mask text depends on the stream's quexkit2 flag. The leading 00. leaves the device field
    // unmasked.
    out.Line("SpecMask", "00." + plan_->MaskText(out.quexkit2()));
    out.Line("SpecMatch", "00." + plan_->MatchText());
}

}  // namespace qx::toolkit
