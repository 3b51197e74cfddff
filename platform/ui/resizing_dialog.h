// CResizingDialog: the base of the resizable dialogs (the hub's, and the tool
// windows' QXToolDialog). The dialog opens at its template size, cut down to
// the room its screen has, and that is also its minimum; registered controls
// move or stretch with the change of the client size; a size grip sits in the
// bottom-right corner; and, unless a derived class clears the remember-size flag, the window size
// is kept between runs in the application profile (section: the template id in hex, "dd" for 221).
// The controls are never laid out below the floor of their anchors (over each
// other or outside the window): a client area smaller than that scrolls.
#pragma once

#include <QDialog>
#include <QSize>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/settings.h"
#include "platform/ui/anchor_layout.h"

class QMenuBar;
class QScrollArea;
class QSizeGrip;

namespace qx::platform {

class CResizingDialog : public QDialog {
  public:
    // Anchor flags: move with the width change, move with the height
    // change, or stretch the right or bottom edge instead.
    enum Anchor : std::uint32_t {
        kMoveRight = kAnchorMoveRight,
        kMoveDown = kAnchorMoveDown,
        kStretchRight = kAnchorStretchRight,
        kStretchDown = kAnchorStretchDown,
    };

    // `profile` and `programName` place the application profile: the
    // section "<programName>\<GetProfileSection()>".
    CResizingDialog(int templateId, QWidget* parent = nullptr,
                    qx::platform::SettingsStore& profile = qx::platform::SettingsStore::User(),
                    std::string programName = "Quexarion");
    ~CResizingDialog() override;

    // The controls live here, below the menu bar when there is one; its
    // size is the dialog's client size, or the floor where that is smaller.
    QWidget* client() const { return client_; }
    // The smallest client size at which the anchored controls still stand
    // apart and inside; known once the window has opened.
    QSize layoutFloor() const { return floor_; }

    // The profile section of this dialog: the template id as "%x".
    virtual std::string GetProfileSection() const;

    bool resized() const { return resized_; }
    QSize minimumKept() const { return minimum_; }
    QWidget* sizeGrip() const;

  protected:
    // The template's client size in dialog units.
    void SetTemplateSize(int width, int height);
    // A menu above the client area.
    void SetMenuBar(QMenuBar* menuBar);
    // Control id in the low 16 bits, flags in the high 16, in registration
    // order.
    void AddAnchor(int controlId, std::uint32_t flags);
    void SetRememberSize(bool remember) { rememberSize_ = remember; }

    // Runs each time the window opens (made anew in the original, so
    // reopening a dialog starts again from its template size): restores
    // the kept size. Derived classes call the base first.
    virtual void OnInitDialog();
    // Stores the size when the dialog was resized; runs when the window
    // closes and, at the latest, when the object goes.
    virtual void OnDestroy();
    void OnSize(QSize clientSize);

    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::string ProfileKey() const;
    void PlaceGrip();
    // The floor, from the controls as the template places them.
    void MeasureFloor();
    // The client area follows the visible area, down to the floor.
    void FollowViewport();

    // Fields of the original, in order.
    bool rememberSize_ = true;
    QSize minimum_{0, 0};
    QSize lastClient_{0, 0};
    bool resized_ = false;
    std::vector<std::uint32_t> anchors_;
    int templateId_;

    qx::platform::SettingsStore& profile_;
    std::string programName_;
    QSize templateSize_;
    QSize floor_{0, 0};
    bool open_ = false;
    QScrollArea* area_;
    QWidget* client_;
    QSizeGrip* gripWidget_;
};

}  // namespace qx::platform
