// The module's negative acknowledgements of the writes an item list sends.
// A module that refuses a setting says so at once (J1939 acknowledgement,
// control byte not 0, the refused DGN in bytes 5-7); the list names the
// setting, the value and the code then, instead of sending it on and on.
//
// Threads: OnFrame runs on the worker with the model lock held; Sent and
// Take are called with the model lock held too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/model/datum.h"

namespace qx::toolkit {

class WriteRefusals : public Datum {
  public:
    // A refusal names the write sent last on its DGN, if that went out
    // within this many calls of the list's 50 ms send timer (2 s).
    static constexpr long kAnswerCalls = 40;

    // Listens on the current globals' master parser (none: hears nothing).
    WriteRefusals();

    void OnFrame(const FrameRecord& record) override;
    // A write `item` has just sent as `message` (a SendFromAddressRequest).
    void Sent(Datum* item, const std::vector<std::uint8_t>& message, long call);

    struct Refused {
        Datum* item;
        std::string value;  // as it was asked
        std::uint8_t code;
    };
    // The refusals heard since the last call, each naming its write.
    std::vector<Refused> Take(long call);
    // Forgets what `item` sent (it is no longer pending).
    void Forget(const Datum* item);

  private:
    struct Write {
        Datum* item;
        std::uint32_t dgn;
        std::string value;
        long call;
    };
    struct Heard {
        std::uint32_t dgn;
        std::uint8_t code;
    };
    std::vector<Write> sent_;
    std::vector<Heard> heard_;
};

// "the module refused VALUE (negative acknowledgement, code N)" and what
// follows for the write.
std::string RefusalLine(const std::string& setting, const WriteRefusals::Refused& refused,
                        bool still_sent);

}  // namespace qx::toolkit
