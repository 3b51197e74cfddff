#include "platform/ui/resizing_dialog.h"

#include <QEvent>
#include <QFrame>
#include <QLayout>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSizeGrip>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/text.h"
#include "platform/ui/dialog_units.h"
#include "platform/ui/screen_room.h"

namespace qx::platform {

CResizingDialog::CResizingDialog(int templateId, QWidget* parent,
                                 qx::platform::SettingsStore& profile, std::string programName)
    : QDialog(parent),
      templateId_(templateId),
      profile_(profile),
      programName_(std::move(programName)),
      area_(new QScrollArea(this)),
      client_(new QWidget),
      gripWidget_(new QSizeGrip(client_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Frameless, so that at or above the floor the client area is exactly
    // the window's; below it, scroll bars appear.
    area_->setFrameShape(QFrame::NoFrame);
    area_->setWidgetResizable(false);
    // The controls take the focus in their order, not the area around them.
    area_->setFocusPolicy(Qt::NoFocus);
    area_->setWidget(client_);
    layout->addWidget(area_);
    client_->installEventFilter(this);
    area_->installEventFilter(this);
    // The scroll bar's arrow size, as the system draws its grips.
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    gripWidget_->resize(extent, extent);
}

CResizingDialog::~CResizingDialog() {
    OnDestroy();
}

std::string CResizingDialog::GetProfileSection() const {
    return qx::platform::StrPrintf("%x", templateId_);
}

QWidget* CResizingDialog::sizeGrip() const {
    return gripWidget_;
}

void CResizingDialog::SetTemplateSize(int width, int height) {
    templateSize_ = DluSize(width, height);
}

void CResizingDialog::SetMenuBar(QMenuBar* menuBar) {
    layout()->setMenuBar(menuBar);
}

void CResizingDialog::AddAnchor(int controlId, std::uint32_t flags) {
    anchors_.push_back((static_cast<std::uint32_t>(controlId) & 0xFFFF) | (flags << 16));
}

std::string CResizingDialog::ProfileKey() const {
    return programName_ + "\\" + GetProfileSection();
}

void CResizingDialog::MeasureFloor() {
    std::map<QString, std::uint32_t> flags;
    for (const std::uint32_t anchor : anchors_) {
        flags[QString::number(anchor & 0xFFFF)] |= anchor >> 16;
    }
    std::vector<AnchoredControl> controls;
    for (QWidget* control : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control == gripWidget_ || control->isWindow()) {
            continue;
        }
        AnchoredControl c;
        c.rect = control->geometry();
        const auto found = flags.find(control->objectName());
        c.share = ShareOf(found != flags.end() ? found->second : 0);
        // A stretched list or log keeps at least half of what the template
        // gives it, and never less than it needs to work.
        const QSize needs = control->minimumSizeHint().expandedTo(QSize(0, 0));
        c.least = QSize(std::max(c.rect.width() / 2, needs.width()),
                        std::max(c.rect.height() / 2, needs.height()))
                      .boundedTo(c.rect.size());
        controls.push_back(c);
    }
    floor_ = AnchorFloor(controls, client_->size());
}

void CResizingDialog::FollowViewport() {
    if (!open_) {
        return;
    }
    // The whole area when the floor fits in it; else the room the scroll
    // bars leave, and never less than the floor.
    QSize room = area_->maximumViewportSize();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    bool across = room.width() < floor_.width();
    if (across) {
        room.rheight() -= bar;
    }
    if (room.height() < floor_.height()) {
        room.rwidth() -= bar;
        if (!across && room.width() < floor_.width()) {
            room.rheight() -= bar;
        }
    }
    const QSize wanted = room.expandedTo(floor_);
    if (client_->size() != wanted) {
        client_->resize(wanted);
    }
}

void CResizingDialog::showEvent(QShowEvent* event) {
    if (!open_) {
        const int menuHeight = layout()->menuBar() ? layout()->menuBar()->sizeHint().height() : 0;
        // The controls stand where the template puts them; the floor is
        // taken from there.
        if (templateSize_.isValid()) {
            client_->resize(templateSize_);
        } else {
            // Without a template, as far as the controls reach, with the
            // margin they keep at the top left.
            const QRect reach = client_->childrenRect();
            client_->resize(
                QSize(reach.right() + 1 + reach.left(), reach.bottom() + 1 + reach.top()));
        }
        MeasureFloor();
        lastClient_ = client_->size();
        open_ = true;
        // The client area at its template size, the menu bar above it, as
        // far as the screen has room; smaller, the anchors lay it out.
        resize(FitToRoom(this, client_->size() + QSize(0, menuHeight)));
        layout()->activate();
        FollowViewport();
        minimum_ = size();
        setMinimumSize(minimum_);
        resized_ = false;
        PlaceGrip();
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CResizingDialog::OnInitDialog() {
    if (!rememberSize_) {
        return;
    }
    const std::string key = ProfileKey();
    const auto width = static_cast<int>(profile_.ReadDword(key, "CX").value_or(0));
    const auto height = static_cast<int>(profile_.ReadDword(key, "CY").value_or(0));
    if (width > 0 && height > 0) {
        resize(FitToRoom(this, QSize(width, height)).expandedTo(minimum_));
    }
}

void CResizingDialog::done(int result) {
    OnDestroy();
    QDialog::done(result);
}

void CResizingDialog::OnDestroy() {
    if (!open_) {
        return;
    }
    open_ = false;
    if (rememberSize_ && resized_ && lastClient_.width() > 0 && lastClient_.height() > 0) {
        const std::string key = ProfileKey();
        profile_.WriteDword(key, "CX", static_cast<std::uint32_t>(width()));
        profile_.WriteDword(key, "CY", static_cast<std::uint32_t>(height()));
    }
    minimum_ = QSize(0, 0);
    lastClient_ = QSize(0, 0);
    resized_ = false;
}

bool CResizingDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && open_) {
        if (watched == client_) {
            OnSize(static_cast<QResizeEvent*>(event)->size());
        } else if (watched == area_) {
            FollowViewport();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CResizingDialog::OnSize(QSize clientSize) {
    if (isMinimized()) {
        return;
    }
    const int dx = clientSize.width() - lastClient_.width();
    const int dy = clientSize.height() - lastClient_.height();
    if (lastClient_.width() > 0 && (dx != 0 || dy != 0)) {
        resized_ = true;
        for (const std::uint32_t anchor : anchors_) {
            QWidget* control = FindControl(client_, static_cast<int>(anchor & 0xFFFF));
            const std::uint32_t flags = anchor >> 16;
            if (control == nullptr || flags == 0) {
                continue;
            }
            control->setGeometry(AnchoredRect(control->geometry(), flags, dx, dy));
        }
    }
    lastClient_ = clientSize;
    PlaceGrip();
}

void CResizingDialog::PlaceGrip() {
    gripWidget_->move(client_->width() - gripWidget_->width(),
                      client_->height() - gripWidget_->height());
    gripWidget_->raise();
}

}  // namespace qx::platform
