// The module's negative acknowledgements of the writes an item list sends.
// A module that refuses a setting says so at once (J1939 acknowledgement,
// control byte not 0, the refused DGN in bytes 5-7); the list names the
// setting, the value and the code then, and sends it no more. Which write a
// refusal answers is the one matcher's every program shares
// (rvc::WriteAnswers): every KV2200 property goes on one DGN, so a refusal
// while two settings wait names both, until the module takes one of them.
// The hub's word on whose writes a refusal can answer comes with its
// record: another program's is no refusal of ours, and one that may be
// another's is named only once it is laid on a write of ours.
//
// Threads: OnFrame runs on the worker with the model lock held; Sent,
// Answered and Take are called with the model lock held too.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rvc/write_answers.h"
#include "toolkit/link/hub_client.h"
#include "toolkit/link/module_session.h"
#include "toolkit/model/datum.h"

namespace qx::toolkit {

class WriteRefusals : public Datum {
  public:
    // Listens on the current globals' master parser (none: hears nothing).
    WriteRefusals();

    void OnFrame(const FrameRecord& record) override;
    // A write `item` has just sent as `frame`, at `now_ms` on the program's
    // clock.
    void Sent(Datum* item, const HubFrame& frame, std::uint64_t now_ms);
    // Whether `item`'s write may go out at `now_ms`: while a refusal that
    // names several writes is open on its DGN, one write at a time does.
    bool MayGo(Datum* item, std::uint64_t now_ms);
    // `item` waits no more: the module took it (`taken`), or it was dropped.
    void Answered(const Datum* item, bool taken);
    // The link was lost: no write waits any more, and a refusal heard from
    // now on answers none of them.
    void Clear();

    struct Refused {
        // One: the write refused. More: one of them, none settled.
        std::vector<Datum*> items;
        std::vector<std::string> values;  // each as it was asked
        std::uint8_t code;
        bool settled() const { return items.size() == 1; }
    };
    // The refusals heard (or settled) since the last call, each naming its
    // write or the writes it may be about; another program's, one that may
    // be another's, and one later than a healthy module answers, are left
    // out.
    std::vector<Refused> Take(std::uint64_t now_ms);

  private:
    Refused Named(const rvc::WriteAnswers::Refused& refused) const;

    rvc::WriteAnswers answers_{ModuleSession::kAnswerMs};
    std::map<const Datum*, std::string> asked_;  // each write's value as last sent
    struct Heard {
        rvc::Acknowledgement ack;
        std::optional<rvc::RefusalOwner> whose;  // the hub's word, if it gave one
    };
    std::vector<Heard> heard_;
    std::vector<Refused> settled_;  // "one of" settled since the last Take
};

// The line that names a refusal: "the module refused VALUE (negative
// acknowledgement, code N); not sent again." for one write, "one of" for
// several, each still sent.
std::string RefusalLine(const WriteRefusals::Refused& refused);

}  // namespace qx::toolkit
