// The program's two mailslots: its own, read side, and the hub's, write side.
#pragma once

#include <memory>
#include <string>

#include "brisel/core/kv214_session.h"
#include "platform/mailslot.h"
#include "toolkit/link/hub_watch.h"

namespace qx::brisel {

class MailslotHubLink : public brisel::HubLink {
  public:
    // Fills `error` with the message box's text and `exitCode` on failure.
    static std::unique_ptr<MailslotHubLink> Open(const std::string& clientName, std::string* error,
                                                 int* exitCode);

    bool Write(std::span<const std::uint8_t> message) override;
    std::optional<std::vector<std::uint8_t>> Read() override;
    bool HubRunning() override;

  private:
    qx::toolkit::HubWatch hubWatch_;
    std::unique_ptr<qx::platform::MailslotReader> own_;
    std::unique_ptr<qx::platform::MailslotWriter> hub_;
};

}  // namespace qx::brisel
