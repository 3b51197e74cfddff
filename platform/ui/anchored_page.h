// A page of controls placed as a dialog template places them, for a tab
// control or any layout that sizes it: as it grows or shrinks, each control
// follows the page's right and bottom edges by its share. The page asks for
// its template size and never less than the floor of its controls, so that
// none is laid out over another or outside it.
#pragma once

#include <QSize>
#include <QWidget>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/ui/anchor_layout.h"

namespace qx::platform {

class AnchoredPage : public QWidget {
  public:
    // `width` and `height` in dialog units: where the template's controls end.
    AnchoredPage(int width, int height, QWidget* parent = nullptr);

    // How the control of template id `id` follows the edges: anchor flags
    // or shares.
    void Follow(int id, std::uint32_t flags);
    void Follow(int id, EdgeShare share);
    // Takes the controls where they stand as the template's layout; the
    // page's constructor calls it once every control is placed.
    void FinishLayout();

    QSize sizeHint() const override { return templateSize_; }
    QSize minimumSizeHint() const override { return floor_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Placed {
        QWidget* control;
        AnchoredControl anchored;
    };
    void Place();

    QSize templateSize_;
    QSize floor_;
    std::map<int, EdgeShare> shares_;
    std::vector<Placed> placed_;
};

}  // namespace qx::platform
