// SPDX-License-Identifier: GPL-3.0-or-later
// A profile's source or exclusion entries with the buttons that change them: files through the
// file dialog, a folder with its mask through the folder dialog, and removal after a question.
// The profile editor and the profile wizard show the same list and buttons.
#pragma once

#include <QWidget>

class QPushButton;
class TBackupProfileFiles;
class TEntryListView;

class TEntryListEditor : public QWidget
{
  Q_OBJECT

public:
  // AFileFilter is the file dialog's filter, as "caption|pattern|caption|pattern".
  TEntryListEditor(QWidget* AParent, const QString& AFileFilter);

  // The entries shown and changed, or none; they outlive the editor or are replaced first.
  void SetEntries(TBackupProfileFiles* AEntries);
  // Shows the entries again, after they were changed elsewhere.
  void Refresh();

  TEntryListView* ListView;
  QPushButton* btnAddFile;
  QPushButton* btnAddFolder;
  QPushButton* btnRemove;
  QPushButton* btnRemoveAll;

private:
  void OnAddFile();
  void OnAddFolder();
  void OnRemove();
  void OnRemoveAll();
  void UpdateButtons();

  QString FFileFilter;
  TBackupProfileFiles* FEntries = nullptr;
};
