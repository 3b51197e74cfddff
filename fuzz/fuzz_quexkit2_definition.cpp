// Definition files as Quexkit2's loader reads them: any bytes become the
// rows, senders and settings of a fresh model; then every row is shown,
// written and handed a frame, as the windows and the worker would. The same
// bytes are then read as an SCP clone file against those rows (load,
// compare, export): both readers take their lines apart the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/text_lines.h"
#include "quexkit2/core/module_definition.h"
#include "quexkit2/core/scp_settings.h"
#include "toolkit/model/message_sender.h"
#include "toolkit/model/tests/model_fixture.h"

using namespace qx::toolkit;

namespace {

void Exercise(Datum* item, const std::vector<std::uint8_t>& record) {
    item->FormatValue();
    if (item->setter()->BuildFrame().data.size() > qx::mailslot::kMaxDataLength) {
        std::abort();
    }
    item->SetFromText("1");
    item->OnFrame(FrameRecord(record));
    for (Datum* child : item->GetChildren()) {
        child->FormatValue();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ModelGlobals g(0x11);
    MessageSender scheduler(nullptr);
    g.globals.message_sender = &scheduler;

    qx::quexkit2::ModuleDefinition definition;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    qx::quexkit2::LoadModuleDefinition(in, definition);

    // One frame from the target: DGN and data from the file's first bytes.
    std::vector<std::uint8_t> record = {0x00, 0xF9, 0xEF, 0x00, 0x00, 0x11, 8, 0};
    for (std::size_t i = 0; i < 8; ++i) {
        record.push_back(i < size ? data[i] : 0xFF);
    }
    for (Datum* row : definition.settings_rows()) {
        Exercise(row, record);
    }
    for (Datum* row : definition.report_rows()) {
        Exercise(row, record);
    }
    g.master.DeliverFrame(FrameRecord(record));
    for (int tick = 0; tick < 400; ++tick) {
        scheduler.Tick();
    }
    qx::quexkit2::ScpSettings scp;
    const qx::platform::TextFile clone = qx::platform::ReadText(in.str());
    scp.Load(clone, definition.settings_rows(), true);
    scp.Compare(clone, definition.settings_rows());
    std::ostringstream out;
    scp.Write(out, definition.settings_rows());
    if (scp.CanWrite()) {
        // Every exported line stays one hub comment: no line break inside.
        const std::string text = out.str();
        for (std::size_t at = 0; at < text.size(); ++at) {
            if ((text[at] == '\r' || text[at] == '\n') &&
                !(text.compare(at, 2, "\r\n") == 0 || (at > 0 && text[at - 1] == '\r'))) {
                std::abort();
            }
        }
    }
    g.poster.Drain();
    return 0;
}
