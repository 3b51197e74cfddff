// NetworkStatusDlg: the bus at a glance. A 16 x 16 grid with one cell per
// source address, coloured while the address is active; the frame counts
// of the network and of one chosen address; what the hub knows of the
// chosen address's node and devices; and a strip in which every received
// frame leaves a one-pixel column in its sender's colour. Everything here
// runs on the window thread: the strip is drawn into an image by a window
// timer and painted from it.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace qx::hub {

class DeviceList;
class HubDialogs;
class RVCManager;

// The address grid (1010).
class StatusGridCtrl : public QWidget {
  public:
    explicit StatusGridCtrl(QWidget* parent = nullptr);

    std::uint8_t chosen() const { return chosen_; }
    // Whether an address is active; asked for every cell at each paint.
    std::function<bool(std::uint8_t)> isActive;
    // Called after a click chose an address.
    std::function<void(std::uint8_t)> addressChosen;

    // Makes the size a whole number of cells, one pixel of line included.
    void FitToCells();
    // The cell of an address, and the address under a point.
    QRect CellRect(std::uint8_t address) const;
    std::uint8_t AddressAt(QPoint point) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    std::uint8_t chosen_ = 249;
};

// The activity strip (1030).
class ActivityGraphCtrl : public QWidget {
  public:
    static constexpr int kSweepLead = 25;
    static constexpr std::size_t kPendingLimit = 127;

    explicit ActivityGraphCtrl(QWidget* parent = nullptr);

    // The source addresses of the frames since the last call.
    std::function<std::vector<std::uint8_t>()> takeRecent;

    void SetChosen(std::uint8_t address) { chosen_ = address; }
    // Draws `columns` columns, one frame's address (or none) each.
    void Step(int columns);
    // The timer's step: as many columns as milliseconds have passed.
    void Tick();

    const QImage& image() const { return image_; }
    int drawColumn() const { return draw_; }
    int sweepColumn() const { return sweep_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::uint8_t chosen_ = 249;
    int draw_ = 0;
    int sweep_ = kSweepLead;
    QImage image_;
    std::deque<std::uint8_t> pending_;
    QElapsedTimer elapsed_;
};

class NetworkStatusDlg : public QDialog {
  public:
    enum ControlId {
        kGrid = 1010,
        kNetworkTraffic = 1011,
        kNetworkAverage = 1012,
        kNodeTraffic = 1013,
        kNodeAverage = 1014,
        kNodeAddress = 1015,
        kNodeText = 1016,
        kRunModule = 1024,
        kActivity = 1030,
        kOk = 1,
    };
    static constexpr int kRefreshMs = 250;
    static constexpr int kStripMs = 5;

    // `runFile` starts a chosen file for an address (a program, a
    // definition file or a script).
    NetworkStatusDlg(RVCManager& manager, DeviceList& devices, HubDialogs& dialogs,
                     std::function<void(std::uint8_t, const std::string&)> runFile);

    StatusGridCtrl* grid() const { return grid_; }
    ActivityGraphCtrl* activity() const { return activity_; }

    // The window's answer to a newly chosen address.
    void OnAddressChosen(std::uint8_t address);
    // The 250 ms refresh: counts and grid.
    void Refresh();
    void OnRunModule();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    RVCManager& manager_;
    DeviceList& devices_;
    HubDialogs& dialogs_;
    std::function<void(std::uint8_t, const std::string&)> runFile_;

    StatusGridCtrl* grid_;
    ActivityGraphCtrl* activity_;
    QLineEdit* networkTraffic_;
    QLineEdit* networkAverage_;
    QLineEdit* nodeAddress_;
    QLineEdit* nodeTraffic_;
    QLineEdit* nodeAverage_;
    QPlainTextEdit* nodeText_;
    QTimer* refresh_;
    QTimer* strip_;
    bool started_ = false;
};

// The text of 1016 for an address: its node's make and model, then one
// line per device at that address, by default address.
std::string NodeAndDeviceText(std::uint8_t address, DeviceList& devices);

}  // namespace qx::hub
