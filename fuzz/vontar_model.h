// The Vontar model both Vontar fuzz targets drive: the context wired to a
// target's own host (hub, status line, boxes, asker) and the catalogue built
// on it. Building takes tens of milliseconds, so each target builds it once.
#pragma once

#include "vontar/catalogue/catalogue.h"
#include "vontar/items/context.h"

namespace fuzz {

template <class Host>
struct VontarModel {
    VontarModel() {
        context.targetAddress = 0x80;
        context.hub = &host;
        context.status = &host;
        context.boxes = &host;
        context.asker = &host;
        catalogue = qx::vontar::BuildCatalogue(context);
    }
    Host host;
    qx::vontar::VontarContext context;
    qx::vontar::Catalogue catalogue;
};

}  // namespace fuzz
