// SPDX-License-Identifier: GPL-3.0-or-later
// Asks where a restore goes and whether it replaces files that are already there: the original
// location, or another folder that takes the place of the folder the files have in common. It
// counts the files that would be replaced for the folder chosen, as the user chooses it. Tests
// queue the answer instead of the window, as they do for the file dialogs.
#pragma once

#include "engine/TRestorePlan.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// What the user chose.
struct TRestoreChoice
{
  bool Original = true;
  QString Folder;
  bool Overwrite = false;
};

class TfrmRestore : public QDialog
{
  Q_OBJECT

public:
  TfrmRestore(const TRestorePlan& APlan, const QString& ACaption, QWidget* AParent = nullptr);

  // The choice, or none when the user cancelled.
  static std::optional<TRestoreChoice> Choose(QWidget* AParent, const TRestorePlan& APlan, const QString& ACaption);
  // For tests: the next Choose answers AChoice (none: cancel) without a window.
  static void QueueChoice(std::optional<TRestoreChoice> AChoice);
  static void Reset();

  TRestoreChoice Choice() const;
  // Counts again what the chosen folder already holds.
  void UpdateExisting();
  void Browse();

  // The controls, for tests and screenshots.
  QRadioButton* rbOriginal = nullptr;
  QRadioButton* rbFolder = nullptr;
  QLineEdit* edtFolder = nullptr;
  QPushButton* btnBrowse = nullptr;
  QCheckBox* cbOverwrite = nullptr;
  QLabel* lblExisting = nullptr;
  QPushButton* btnRestore = nullptr;

private:
  const TRestorePlan& FPlan;
};
