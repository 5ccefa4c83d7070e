// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TEntryListView.h"

#include "platform/FileSystem.h"
#include "profiles/TBackupProfileFiles.h"
#include "types/SharedTypes.h"

#include <QHeaderView>

namespace {

constexpr int FolderRole = Qt::UserRole;
constexpr int MissingRole = Qt::UserRole + 1;

} // namespace

TEntryListView::TEntryListView(QWidget* AParent)
  : QTreeWidget(AParent)
{
  setHeaderLabels({QStringLiteral("Directory"), QStringLiteral("Filename"), QStringLiteral("Recursive")});
  setRootIsDecorated(false);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::Stretch);
  header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
}

void TEntryListView::ShowEntries(const TBackupProfileFiles& AEntries)
{
  clear();
  const QBrush greyed = palette().brush(QPalette::Disabled, QPalette::Text);
  for (int i = 0; i < AEntries.Count(); ++i) {
    const TBackupProfileFile* entry = AEntries.GetItem(i);
    const bool missing = FMarkMissing && !DirectoryExists(entry->Folder());
    auto* row = new QTreeWidgetItem(this, {entry->Folder() + (missing ? NotFoundSuffix : QString()), entry->FileMask(),
                                           BoolToStr(entry->Recursive())});
    row->setData(0, FolderRole, entry->Folder());
    row->setData(0, MissingRole, missing);
    if (missing) {
      for (int column = 0; column < columnCount(); ++column)
        row->setForeground(column, greyed);
      row->setToolTip(0, QStringLiteral("This folder does not exist; nothing is backed up from it until it does."));
    }
  }
}

QString TEntryListView::EntryFolder(const QTreeWidgetItem* ARow)
{
  return ARow->data(0, FolderRole).toString();
}

bool TEntryListView::EntryMissing(const QTreeWidgetItem* ARow)
{
  return ARow->data(0, MissingRole).toBool();
}
