// Whether a network link still carries anything: a link whose far end is
// gone without a word (a half-open TCP connection: no close, no reset,
// nothing passes) looks open for ever unless the near end asks. The link
// asks with a keep-alive when it has heard nothing for a while, and counts
// as lost when it has heard nothing, keep-alive answers included, for its
// read bound. Plain logic on a millisecond clock: the caller says what it
// heard and when, and does what Check answers.
//
// Built into the websocket endpoint's C++17 translation unit too.
#pragma once

#include <cstdint>

namespace qx::hub {

// A link's bounds, in milliseconds.
struct LinkBounds {
    // Silence after which a keep-alive is sent, and then again each time
    // this passes without an answer.
    std::uint64_t keepAliveMs;
    // Silence after which the link counts as lost.
    std::uint64_t readBoundMs;
};

class LinkLiveness {
  public:
    using Bounds = LinkBounds;
    // The relay link's: a keep-alive after 5 s of silence, lost after 15 s.
    static constexpr Bounds kRelayBounds{5000, 15000};

    enum class Step { Nothing, KeepAlive, Lost };

    // The link opened at `nowMs`: that counts as hearing from it.
    LinkLiveness(Bounds bounds, std::uint64_t nowMs)
        : bounds_(bounds), heardMs_(nowMs), askedMs_(nowMs) {}

    // Something arrived from the far end (a message, a keep-alive's answer,
    // its own keep-alive).
    void Heard(std::uint64_t nowMs) {
        heardMs_ = nowMs;
        askedMs_ = nowMs;
    }

    // What to do at `nowMs`. Lost is answered once; KeepAlive once per
    // keep-alive period of silence.
    Step Check(std::uint64_t nowMs) {
        if (lost_) {
            return Step::Nothing;
        }
        if (nowMs - heardMs_ >= bounds_.readBoundMs) {
            lost_ = true;
            return Step::Lost;
        }
        if (nowMs - askedMs_ >= bounds_.keepAliveMs) {
            askedMs_ = nowMs;
            return Step::KeepAlive;
        }
        return Step::Nothing;
    }

    // How often Check should run to keep its answers within a tenth of the
    // shorter bound.
    std::uint64_t checkEveryMs() const {
        const std::uint64_t shorter =
            bounds_.keepAliveMs < bounds_.readBoundMs ? bounds_.keepAliveMs : bounds_.readBoundMs;
        return shorter / 10 > 0 ? shorter / 10 : 1;
    }

  private:
    Bounds bounds_;
    std::uint64_t heardMs_;
    std::uint64_t askedMs_;
    bool lost_ = false;
};

}  // namespace qx::hub
