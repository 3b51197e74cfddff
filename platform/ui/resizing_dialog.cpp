#include "platform/ui/resizing_dialog.h"

#include <QEvent>
#include <QLayout>
#include <QMenuBar>
#include <QResizeEvent>
#include <QSizeGrip>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/text.h"
#include "platform/ui/dialog_units.h"

namespace qx::platform {

CResizingDialog::CResizingDialog(int templateId, QWidget* parent,
                                 qx::platform::SettingsStore& profile, std::string programName)
    : QDialog(parent),
      templateId_(templateId),
      profile_(profile),
      programName_(std::move(programName)),
      client_(new QWidget(this)),
      gripWidget_(new QSizeGrip(client_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(client_);
    client_->installEventFilter(this);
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

void CResizingDialog::showEvent(QShowEvent* event) {
    if (!open_) {
        open_ = true;
        if (templateSize_.isValid()) {
            // The client area at its template size, the menu bar above it.
            const int menuHeight =
                layout()->menuBar() ? layout()->menuBar()->sizeHint().height() : 0;
            resize(templateSize_.width(), templateSize_.height() + menuHeight);
        }
        lastClient_ = QSize(0, 0);
        layout()->activate();
        minimum_ = size();
        setMinimumSize(minimum_);
        lastClient_ = client_->size();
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
        resize(width, height);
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
    if (watched == client_ && event->type() == QEvent::Resize && open_) {
        OnSize(static_cast<QResizeEvent*>(event)->size());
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
            QRect rect = control->geometry();
            if (flags & kStretchRight) {
                rect.setRight(rect.right() + dx);
            } else if (flags & kMoveRight) {
                rect.translate(dx, 0);
            }
            if (flags & kStretchDown) {
                rect.setBottom(rect.bottom() + dy);
            } else if (flags & kMoveDown) {
                rect.translate(0, dy);
            }
            control->setGeometry(rect);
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
