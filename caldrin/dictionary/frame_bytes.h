// The part of a received message that dictionary entries and title
// formatters read: its DGN and its data bytes. Every read is bounded: a byte
// past the received length reads as 0xFF, the no-data value, so a short
// frame never exposes stale buffer contents and never reads past the record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

namespace qx::caldrin::dict {

class FrameData {
  public:
    FrameData() = default;
    FrameData(std::uint32_t dgn, std::span<const std::uint8_t> data) : dgn_(dgn), data_(data) {}

    std::uint32_t dgn() const { return dgn_; }
    std::size_t length() const { return data_.size(); }
    std::uint8_t Data(std::size_t index) const {
        return index < data_.size() ? data_[index] : 0xFF;
    }
    // `count` bytes (at most 8) from `index`, least significant first.
    std::uint64_t DataLe(std::size_t index, int count) const {
        std::uint64_t value = 0;
        for (int i = count - 1; i >= 0; --i) {
            value = (value << 8) | Data(index + static_cast<std::size_t>(i));
        }
        return value;
    }

  private:
    std::uint32_t dgn_ = 0;
    std::span<const std::uint8_t> data_;
};

}  // namespace qx::caldrin::dict
