/*
 * Builds and renews entries of the device list from product identification records, splitting the
 * '*'-ended text into make, model, serial number and unit number. The constructor and Update both
 * pass through TextOf and SetIdentification. TextOf bounds the copy by both the record's length
 * and its buffer size.
 */
#include "hub/bus/rvc_node.h"

#include <algorithm>

#include "rvc/j1939.h"

namespace qx::hub {

namespace {

std::string TextOf(const rvc::CookedFrameRecord& record) {
    const std::size_t length = std::min<std::size_t>(record.length, record.data.size());
    return std::string(record.data.begin(), record.data.begin() + length);
}

}  // namespace

RVCNode::RVCNode(const rvc::CookedFrameRecord& record, std::int64_t now)
    : address(record.source), timeLastSeen(now) {
    if (record.dgn == j1939::kDgnProductId) {
        SetIdentification(TextOf(record));
    } else {
        // SetIdentification splits this into make "Invalid Entry" and empty model and serial
        // number. The unit number is also empty, because no fourth '*' is left.
        SetIdentification("Invalid Entry***");
    }
}

void RVCNode::Update(const rvc::CookedFrameRecord& record, std::int64_t now) {
    if (record.source != address || record.dgn != j1939::kDgnProductId) {
        return;
    }
    timeLastSeen = now;
    SetIdentification(TextOf(record));
}

RVCNode RVCNode::NotFound(std::int64_t now) {
    RVCNode node;
    node.address = 0xFF;
    node.make = node.model = node.serialNumber = node.unitNumber = "Not Found";
    node.timeLastSeen = now;
    return node;
}

void RVCNode::SetIdentification(std::string text) {
    for (std::string* field : {&make, &model, &serialNumber, &unitNumber}) {
        // For example, "A*B*1**" gives make A, model B, serial 1 and an empty unit number.
        const std::size_t star = text.find('*');
        if (star == std::string::npos) {
            field->clear();
            continue;
        }
        field->assign(text, 0, star);
        text.erase(0, star + 1);
    }
}

}  // namespace qx::hub
