// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps a failing window test from hanging: a step run inside a modal dialog that fails closes
// every modal window, so exec() returns and the failure is reported at once; a watchdog fails
// the test and closes them when a dialog is still open long after its steps should have ended.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

// Rejects every open modal window, innermost first.
inline int CloseModalWindows()
{
  int closed = 0;
  // A bound, in case a window refuses to go away.
  for (int i = 0; i < 16; ++i) {
    QWidget* window = QApplication::activeModalWidget();
    if (!window)
      break;
    if (auto* dialog = qobject_cast<QDialog*>(window))
      dialog->reject();
    else
      window->close();
    ++closed;
  }
  return closed;
}

// Runs AStep once the event loop of the next modal dialog runs; when the step records a failure,
// the dialogs it left open are closed.
inline void RunInDialog(QObject* AContext, std::function<void()> AStep)
{
  QTimer::singleShot(0, AContext, [step = std::move(AStep)] {
    step();
    if (QTest::currentTestFailed())
      CloseModalWindows();
  });
}

// While it lives, a modal window still open after ASeconds fails the test and is closed. Make
// one per test (init) and drop it in cleanup, which also closes what a failed test left open.
class TModalWatchdog
{
public:
  explicit TModalWatchdog(int ASeconds = 30)
  {
    FTimer.setSingleShot(true);
    FTimer.setInterval(ASeconds * 1000);
    QObject::connect(&FTimer, &QTimer::timeout, [] {
      if (CloseModalWindows() > 0)
        QTest::qFail("A modal window was still open; it was closed so the test could end", __FILE__, __LINE__);
    });
    FTimer.start();
  }
  ~TModalWatchdog() { CloseModalWindows(); }
  TModalWatchdog(const TModalWatchdog&) = delete;
  TModalWatchdog& operator=(const TModalWatchdog&) = delete;

private:
  QTimer FTimer;
};
