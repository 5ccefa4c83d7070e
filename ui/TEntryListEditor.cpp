// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TEntryListEditor.h"

#include "profiles/TBackupProfileFiles.h"
#include "ui/TEntryListView.h"
#include "ui/TFileDialog.h"
#include "ui/TMessageBox.h"
#include "ui/TfrmFolderSelect.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TEntryListEditor::TEntryListEditor(QWidget* AParent, const QString& AFileFilter)
  : QWidget(AParent)
  , FFileFilter(AFileFilter)
{
  ListView = new TEntryListView(this);
  btnAddFile = new QPushButton(QStringLiteral("Add File..."), this);
  btnAddFolder = new QPushButton(QStringLiteral("Add Folder..."), this);
  btnRemove = new QPushButton(QStringLiteral("Remove"), this);
  btnRemoveAll = new QPushButton(QStringLiteral("Remove All"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnAddFolder);
  buttons->addWidget(btnAddFile);
  buttons->addStretch();
  buttons->addWidget(btnRemove);
  buttons->addWidget(btnRemoveAll);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ListView, 1);
  layout->addLayout(buttons);

  connect(btnAddFile, &QPushButton::clicked, this, &TEntryListEditor::OnAddFile);
  connect(btnAddFolder, &QPushButton::clicked, this, &TEntryListEditor::OnAddFolder);
  connect(btnRemove, &QPushButton::clicked, this, &TEntryListEditor::OnRemove);
  connect(btnRemoveAll, &QPushButton::clicked, this, &TEntryListEditor::OnRemoveAll);
  connect(ListView, &QTreeWidget::itemSelectionChanged, this, &TEntryListEditor::UpdateButtons);
  UpdateButtons();
}

void TEntryListEditor::SetEntries(TBackupProfileFiles* AEntries)
{
  FEntries = AEntries;
  Refresh();
}

void TEntryListEditor::Refresh()
{
  if (FEntries)
    ListView->ShowEntries(*FEntries);
  else
    ListView->clear();
  UpdateButtons();
}

void TEntryListEditor::UpdateButtons()
{
  btnAddFile->setEnabled(FEntries != nullptr);
  btnAddFolder->setEnabled(FEntries != nullptr);
  btnRemove->setEnabled(FEntries && !ListView->selectedItems().isEmpty());
  btnRemoveAll->setEnabled(FEntries && ListView->topLevelItemCount() > 0);
}

void TEntryListEditor::OnAddFile()
{
  if (!FEntries)
    return;
  const QStringList names =
      TFileDialog::GetOpenFileNames(this, QString(), QString(), TFileDialog::FilterFromPairs(FFileFilter));
  for (const QString& name : names) {
    const QFileInfo info(name);
    (void)FEntries->Add(info.path(), info.fileName(), false);
  }
  Refresh();
}

void TEntryListEditor::OnAddFolder()
{
  if (!FEntries)
    return;
  TfrmFolderSelect select(this);
  select.Wildcards = QStringLiteral("*.*");
  select.Recurse = true;
  select.ShowHidden = true;
  if (select.Execute())
    (void)FEntries->Add(select.Folder, select.Wildcards, select.Recurse);
  Refresh();
}

void TEntryListEditor::OnRemove()
{
  const QList<QTreeWidgetItem*> selected = ListView->selectedItems();
  if (!FEntries || selected.isEmpty())
    return;
  const QString folder = TEntryListView::EntryFolder(selected.constFirst());
  const QString mask = selected.constFirst()->text(1);
  const int index = FEntries->IndexByName(folder, mask);
  if (index < 0)
    TMessageBox::Error(this, QStringLiteral("Failed to locate item \"%1 - %2\"").arg(folder, mask));
  else if (TMessageBox::Confirmation(
               this, QStringLiteral("Are you sure you want to remove entry \"%1 - %2\"").arg(folder, mask)))
    FEntries->Delete(index);
  Refresh();
}

void TEntryListEditor::OnRemoveAll()
{
  if (!FEntries)
    return;
  if (TMessageBox::Confirmation(this, QStringLiteral("Are you sure you want to remove all entries?")))
    FEntries->Clear();
  Refresh();
}
