/*
 * Joins and leaves a parser on its hub connection's list under the model lock, with joined_ making
 * repeat calls do nothing, and lets an ending connection detach parsers that outlive it.
 * ProductIDParser turns its target's product-identification frames into text, posts changed text
 * to a weak view, and clears it after twelve OnTick40 calls without such a frame.
 */
#include "toolkit/framework/parser.h"

#include <algorithm>

#include "toolkit/framework/hub_connection.h"
#include "toolkit/framework/target_record.h"
#include "toolkit/framework/tool_globals.h"

namespace qx::toolkit {

QXParser::QXParser() : QXParser(Globals().hub) {}

QXParser::QXParser(HubConnection* hub) : hub_(hub) {}

QXParser::~QXParser() {
    LeaveHub();
}

void QXParser::JoinHub() {
    auto lock = LockModel();
    if (hub_ != nullptr && !joined_) {
        hub_->AddParser(this);
        joined_ = true;
    }
}

void QXParser::LeaveHub() {
    auto lock = LockModel();
    if (hub_ != nullptr && joined_) {
        hub_->RemoveParser(this);
        joined_ = false;
    }
}

bool QXParser::joined() const {
    auto lock = LockModel();
    return joined_;
}

void QXParser::DetachFromHub(const HubConnection* hub) {
    auto lock = LockModel();
    // Only the connection it holds can detach it; a call from any other connection is ignored.
    if (hub_ == hub) {
        hub_ = nullptr;
        joined_ = false;
    }
}

ProductIDParser::ProductIDParser(const TargetRecord& device) : device_(device) {}

ProductIDParser::ProductIDParser(const TargetRecord& device, HubConnection* hub)
    : QXParser(hub), device_(device) {}

void ProductIDParser::Parse(const FrameRecord& record) {
    if (record.code() != mailslot::kCookedRecord || record.source() != device_.address ||
        record.dgn() != kProductIdDgn) {
        return;
    }
    // Reset on every matching frame, even an unchanged one, so the text stays while frames keep
    // coming.
    countdown_ = 12;
    // Through the bounded accessor: a length field larger than the record
    // reads 0xFF bytes, which the check below refuses.
    const std::size_t length = std::min<std::size_t>(record.length(), mailslot::kMaxDataLength);
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t byte = record.Data(i);
        if (byte == 0) {
            break;  // texts compare up to their first zero
        }
        text.push_back(static_cast<char>(byte));
    }
    // Unchanged text posts nothing.
    if (text == product_text_) {
        return;
    }
    if (!text.empty() && text.find('\xFF') != std::string::npos) {
        return;
    }
    product_text_ = std::move(text);
    ShowText();
}

void ProductIDParser::OnTick40() {
    // Zero means idle; from 12, the twelfth call reaches zero and clears the text once.
    if (countdown_ != 0 && --countdown_ == 0) {
        product_text_.clear();
        ShowText();
    }
}

void ProductIDParser::SetOutput(std::weak_ptr<TextView> output) {
    auto lock = LockModel();
    output_ = std::move(output);
}

void ProductIDParser::ClearOutput() {
    auto lock = LockModel();
    output_.reset();
}

void ProductIDParser::ShowText() {
    if (output_.expired()) {
        return;
    }
    // The view and text are captured by copy, so the window thread never reads the parser's
    // members.
    Globals().Post([output = output_, text = product_text_] {
        if (auto view = output.lock()) {
            view->SetText(text);
        }
    });
}

}  // namespace qx::toolkit
