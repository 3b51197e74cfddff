// Window actions read from a file, so that the end-to-end tests can drive
// the real hub without a person: the file named by $QX_UI_SCRIPT holds one
// command a line, run in order on the window thread once the window has
// opened. It does only what a person at the window could do, and writes
// only the files its commands name.
//
//   wait-rows N MS   wait until the device list shows N rows or more
//                    (a failure after MS milliseconds)
//   dump-rows PATH   write the device list's rows, one line each
//   select DSA       select the first row with that default source address
//   press ID         click the button with that control id
//   grab PATH        save the window as a PNG image
//   wait MS          wait
//   close            end the hub, as the close box does
//
// A step that fails writes a line to standard error and ends the hub.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <string>
#include <vector>

class CQuexarionDlg;
class HubContext;

class UiScript : public QObject {
  public:
    // nullptr when $QX_UI_SCRIPT is not set; the file is read at once.
    static UiScript* FromEnvironment(CQuexarionDlg& window, HubContext& context);

    UiScript(CQuexarionDlg& window, HubContext& context, std::vector<std::string> lines);

    void Start();
    bool failed() const { return failed_; }

  private:
    // Runs commands until one has to wait.
    void Next();
    // One command; false while it waits for its condition.
    bool Run(const std::string& line);
    void Fail(const std::string& why);

    CQuexarionDlg& window_;
    HubContext& context_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    qint64 waitingSince_ = -1;
    bool failed_ = false;
    QTimer timer_;
};
