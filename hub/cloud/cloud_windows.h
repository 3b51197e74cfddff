// What the cloud conduit needs from the windows: the login dialog and an
// error box (MessageNotifier, shared with the adapter conduits). The hub's
// windows implement these; tests fill them in.
#pragma once

#include <string>

#include "platform/message_notifier.h"

namespace qx::hub {

class CloudLoginPrompt {
  public:
    // The dialog's fields. Texts are Windows-1252.
    struct Fields {
        std::string userName;
        std::string password;
        std::string id;    // RV ID or module ID
        int idType = 0;    // 0 "By RV ID", 1 "By Module ID"
        std::string code;  // the one-time code as typed
        // The relay's host ("CirrovaneHost"); left empty, the stored one
        // stays.
        std::string host;
    };

    virtual ~CloudLoginPrompt() = default;
    // Shows the dialog with `fields` filled in. True when it ended with OK;
    // `fields` then hold what was entered. On cancel they stay as they were.
    virtual bool Run(Fields& fields) = 0;
};

}  // namespace qx::hub
