// SPDX-License-Identifier: GPL-3.0-or-later
// A profile's source or exclusion entries as a list of folder, mask and recursion; the profile
// editor and the profile wizard show the same list.
#pragma once

#include <QTreeWidget>

class TBackupProfileFiles;

class TEntryListView : public QTreeWidget
{
  Q_OBJECT

public:
  explicit TEntryListView(QWidget* AParent);

  // When set, an entry whose folder does not exist is shown greyed, its folder followed by
  // NotFoundSuffix, so that the user sees what would be skipped.
  void SetMarkMissing(bool AValue) { FMarkMissing = AValue; }
  static inline const QString NotFoundSuffix = QStringLiteral(" (not found)");

  // Replaces the rows by one per entry, in the list's order.
  void ShowEntries(const TBackupProfileFiles& AEntries);
  // The folder of the entry a row shows, whatever the row's text says about it.
  static QString EntryFolder(const QTreeWidgetItem* ARow);
  // Whether the row's entry was shown as not found.
  static bool EntryMissing(const QTreeWidgetItem* ARow);

private:
  bool FMarkMissing = false;
};
