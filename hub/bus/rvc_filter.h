// A registered module's filters: which frames it receives and in which
// record. Source-address and DGN filters ("cooked") pick whole messages and
// let the caller write one cooked record per client; raw and legacy raw
// filters write their own record for every single bus frame.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "rvc/mailslot_protocol.h"

namespace qx::hub {

class RVCClient;

// One frame or message offered to a filter.
struct FilterFrame {
    std::uint8_t code = mailslot::kCookedRecord;  // kCookedRecord or kRawRecord
    std::uint32_t dgn = 0;
    std::uint8_t source = 0;
    const rvc::RawFrameRecord* raw = nullptr;  // set for raw records
    // How long a filter that writes its own record waits for room.
    std::chrono::milliseconds writeWait{0};
};

class RVCFilter {
  public:
    virtual ~RVCFilter() = default;

    RVCFilter(const RVCFilter&) = delete;
    RVCFilter& operator=(const RVCFilter&) = delete;

    // Writes the FilterRemovedNotice to the owner; called when the filter is
    // deleted while its owner can still read.
    virtual void WriteRemovedNotice() const {}
    // True when the removal request names this filter.
    virtual bool MatchesRemoveRequest(const rvc::FilterRequest& request) const;
    // True asks the caller to write the record to the owner.
    virtual bool Deliver(const FilterFrame& frame);
    // One console line.
    virtual std::string Report() const;

    std::uint16_t id() const { return id_; }
    RVCClient& owner() const { return owner_; }

  protected:
    RVCFilter(std::uint16_t id, RVCClient& owner) : id_(id), owner_(owner) {}

  private:
    std::uint16_t id_;
    RVCClient& owner_;  // the owner holds its filters, so it outlives them
};

// The kinds keyed on a source address (0xFF: every address) share their
// removal handling.
class RVCAddressFilter : public RVCFilter {
  public:
    void WriteRemovedNotice() const override;
    bool MatchesRemoveRequest(const rvc::FilterRequest& request) const override;
    std::uint8_t address() const { return address_; }
    bool Matches(std::uint8_t source) const { return address_ == 0xFF || address_ == source; }

  protected:
    RVCAddressFilter(std::uint16_t id, RVCClient& owner, std::uint8_t address,
                     std::uint8_t removeCode)
        : RVCFilter(id, owner), address_(address), removeCode_(removeCode) {}

  private:
    std::uint8_t address_;
    std::uint8_t removeCode_;
};

// Messages from one source address, or from all for 0xFF.
class RVCFilterSA final : public RVCAddressFilter {
  public:
    RVCFilterSA(std::uint16_t id, RVCClient& owner, std::uint8_t address)
        : RVCAddressFilter(id, owner, address, mailslot::kRemoveSAFilter) {}
    bool Deliver(const FilterFrame& frame) override;
    std::string Report() const override;
};

// Messages of exactly one 32-bit DGN (destination byte included).
class RVCFilterPGN final : public RVCFilter {
  public:
    RVCFilterPGN(std::uint16_t id, RVCClient& owner, std::uint32_t dgn)
        : RVCFilter(id, owner), dgn_(dgn) {}
    void WriteRemovedNotice() const override;
    bool MatchesRemoveRequest(const rvc::FilterRequest& request) const override;
    bool Deliver(const FilterFrame& frame) override;
    std::string Report() const override;
    std::uint32_t dgn() const { return dgn_; }

  private:
    std::uint32_t dgn_;
};

// Single bus frames from one address (or all), as legacy raw records.
class RVCFilterLegacyRaw final : public RVCAddressFilter {
  public:
    RVCFilterLegacyRaw(std::uint16_t id, RVCClient& owner, std::uint8_t address)
        : RVCAddressFilter(id, owner, address, mailslot::kRemoveLegacyRawFilter) {}
    bool Deliver(const FilterFrame& frame) override;
    std::string Report() const override;
};

// Single bus frames from one address (or all), as raw records with time
// stamp and priority.
class RVCFilterRaw final : public RVCAddressFilter {
  public:
    RVCFilterRaw(std::uint16_t id, RVCClient& owner, std::uint8_t address)
        : RVCAddressFilter(id, owner, address, mailslot::kRemoveRawFilter) {}
    bool Deliver(const FilterFrame& frame) override;
    std::string Report() const override;
};

}  // namespace qx::hub
