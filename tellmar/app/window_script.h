// Window actions read from a file, so that end-to-end tests can drive the
// real terminal without a person: the file named by $QX_TELLMAR_SCRIPT
// holds one command a line, run in order on the window thread once the
// window has opened. It does only what a person at the window could do,
// and writes only the files its commands name. "\r", "\n" and "\\" in TEXT
// stand for those characters.
//
//   wait-connected MS  wait until the hub has answered the registration
//                      (a line typed before that is not sent)
//   type TEXT          type the text into the terminal (no Enter)
//   enter              press Enter in the terminal
//   check ID           click the check box with that control id
//   log-path PATH      type PATH as the log file's path
//   wait-text TEXT MS  wait until the terminal shows TEXT (its lines end
//                      in "\n"); a failure after MS milliseconds
//   dump-text PATH     write the terminal's text
//   grab PATH          save the window as a PNG image
//   ok                 press OK
//
// A step that fails writes a line to standard error and closes the window.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <string>
#include <vector>

namespace tellmar {

class CTellmarDlg;

class WindowScript : public QObject {
  public:
    // nullptr when $QX_TELLMAR_SCRIPT is not set; the file is read at once.
    static WindowScript* FromEnvironment(CTellmarDlg& window);

    WindowScript(CTellmarDlg& window, std::vector<std::string> lines);
    void Start();

  private:
    void Next();
    bool Run(const std::string& line);
    void Fail(const std::string& why);

    CTellmarDlg& window_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    qint64 waitingSince_ = -1;
    bool failed_ = false;
    QTimer timer_;
};

}  // namespace tellmar
