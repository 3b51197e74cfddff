/*
 * Lays out an AnchoredPage's children from where they stood when FinishLayout ran. Follow records
 * shares by template id and FinishLayout reads them, so they must come before it; FinishLayout
 * also computes the floor. Each resize then places every control by SharedRect from its recorded
 * rectangle, never below the floor.
 */
#include "platform/ui/anchored_page.h"

#include <QResizeEvent>

#include <algorithm>

#include "platform/ui/dialog_units.h"

namespace qx::platform {

AnchoredPage::AnchoredPage(int width, int height, QWidget* parent)
    : QWidget(parent), templateSize_(DluSize(width, height)), floor_(templateSize_) {}

void AnchoredPage::Follow(int id, std::uint32_t flags) {
    shares_[id] = ShareOf(flags);
}

void AnchoredPage::Follow(int id, EdgeShare share) {
    shares_[id] = share;
}

void AnchoredPage::FinishLayout() {
    placed_.clear();
    std::vector<AnchoredControl> controls;
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isWindow()) {
            continue;
        }
        AnchoredControl c;
        c.rect = control->geometry();
        bool numbered = false;
        // The id is the object name SetControlId gives; a control without a numeric name, or never
        // given to Follow, keeps zero shares and does not move.
        const int id = control->objectName().toInt(&numbered);
        if (numbered) {
            const auto found = shares_.find(id);
            if (found != shares_.end()) {
                c.share = found->second;
            }
        }
        // A list keeps at least half of what the template gives it, and
        // never less than it needs to work.
        const QSize needs = control->minimumSizeHint().expandedTo(QSize(0, 0));
        c.least = QSize(std::max(c.rect.width() / 2, needs.width()),
                        std::max(c.rect.height() / 2, needs.height()))
                      .boundedTo(c.rect.size());
        controls.push_back(c);
        placed_.push_back({control, c});
    }
    floor_ = AnchorFloor(controls, templateSize_);
    // The floor is the minimum size hint, so layouts holding the page are told it changed.
    updateGeometry();
    Place();
}

void AnchoredPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Place();
}

void AnchoredPage::Place() {
    // From the template's places, below the floor as at the floor: the
    // window around scrolls then.
    const QSize size = this->size().expandedTo(floor_);
    const int dx = size.width() - templateSize_.width();
    const int dy = size.height() - templateSize_.height();
    for (const Placed& p : placed_) {
        p.control->setGeometry(SharedRect(p.anchored.rect, p.anchored.share, dx, dy));
    }
}

}  // namespace qx::platform
