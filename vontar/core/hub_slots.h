// Vontar's two mailslots: its own to read the hub's records, the hub's to
// write its requests.
#pragma once

#include <memory>
#include <string>

#include "platform/mailslot.h"
#include "platform/prompts.h"
#include "toolkit/link/hub_watch.h"
#include "vontar/core/px300_session.h"
#include "vontar/items/context.h"

namespace qx::vontar {

class VontarHubSlots : public vontar::RecordSource, public vontar::HubWriter {
  public:
    struct Failure {
        std::string text;  // the box's text
        int exitCode = 0;
    };
    // nullptr and the failure when either slot cannot be had.
    static std::unique_ptr<VontarHubSlots> Open(const std::string& clientName, Failure* failure);
    // As the program opens them: a failure is shown in a box captioned
    // "Vontar", and `exitCode` takes the code the program then ends with.
    static std::unique_ptr<VontarHubSlots> OpenOrReport(const std::string& clientName,
                                                        qx::platform::Prompter& prompts,
                                                        int* exitCode);

    std::optional<std::vector<std::uint8_t>> ReadRecord() override;
    void WriteToHub(std::span<const std::uint8_t> message) override;
    // A write found the hub's slot closed, or a look at the hub's slot
    // finds the hub gone (a look when one is due, kHubLookMs apart, so also
    // while nothing is written, as without a target).
    bool HubGone() const override;

  private:
    std::unique_ptr<qx::platform::MailslotReader> own_;
    std::unique_ptr<qx::platform::MailslotWriter> hub_;
    mutable qx::toolkit::HubWatch hubWatch_;
};

}  // namespace qx::vontar
