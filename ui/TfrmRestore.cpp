// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TfrmRestore.h"

#include "platform/FileNames.h"
#include "ui/TFileDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QQueue>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QQueue<std::optional<TRestoreChoice>>& Queue()
{
  static QQueue<std::optional<TRestoreChoice>> queue;
  return queue;
}

} // namespace

TfrmRestore::TfrmRestore(const TRestorePlan& APlan, const QString& ACaption, QWidget* AParent)
  : QDialog(AParent)
  , FPlan(APlan)
{
  setObjectName(QStringLiteral("frmRestore"));
  setWindowTitle(QStringLiteral("Restore"));
  auto* caption = new QLabel(ACaption, this);
  caption->setWordWrap(true);
  rbOriginal = new QRadioButton(QStringLiteral("Where the files came from: %1")
                                    .arg(PrintableText(QDir::toNativeSeparators(APlan.OriginalFolder()))),
                                this);
  rbFolder = new QRadioButton(QStringLiteral("Into another folder:"), this);
  edtFolder = new QLineEdit(this);
  edtFolder->setObjectName(QStringLiteral("edtFolder"));
  edtFolder->setPlaceholderText(QStringLiteral("The files go directly into this folder"));
  btnBrowse = new QPushButton(QStringLiteral("Browse..."), this);
  cbOverwrite = new QCheckBox(QStringLiteral("Replace files that already exist"), this);
  lblExisting = new QLabel(this);
  lblExisting->setObjectName(QStringLiteral("lblExisting"));
  lblExisting->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
  btnRestore = buttons->addButton(QStringLiteral("Restore"), QDialogButtonBox::AcceptRole);
  btnRestore->setDefault(true);

  auto* where = new QGridLayout;
  where->addWidget(rbOriginal, 0, 0, 1, 3);
  where->addWidget(rbFolder, 1, 0);
  where->addWidget(edtFolder, 1, 1);
  where->addWidget(btnBrowse, 1, 2);
  where->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption);
  layout->addLayout(where);
  layout->addWidget(cbOverwrite);
  layout->addWidget(lblExisting);
  layout->addStretch();
  layout->addWidget(buttons);
  resize(560, sizeHint().height());

  rbOriginal->setChecked(true);
  connect(rbOriginal, &QRadioButton::toggled, this, &TfrmRestore::UpdateExisting);
  connect(edtFolder, &QLineEdit::textChanged, this, [this] {
    rbFolder->setChecked(true);
    UpdateExisting();
  });
  connect(cbOverwrite, &QCheckBox::toggled, this, &TfrmRestore::UpdateExisting);
  connect(btnBrowse, &QPushButton::clicked, this, &TfrmRestore::Browse);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  UpdateExisting();
}

std::optional<TRestoreChoice> TfrmRestore::Choose(QWidget* AParent, const TRestorePlan& APlan, const QString& ACaption)
{
  if (!Queue().isEmpty())
    return Queue().dequeue();
  TfrmRestore dialog(APlan, ACaption, AParent);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  return dialog.Choice();
}

void TfrmRestore::QueueChoice(std::optional<TRestoreChoice> AChoice)
{
  Queue().enqueue(std::move(AChoice));
}

void TfrmRestore::Reset()
{
  Queue().clear();
}

TRestoreChoice TfrmRestore::Choice() const
{
  return {rbOriginal->isChecked(), edtFolder->text().trimmed(), cbOverwrite->isChecked()};
}

void TfrmRestore::UpdateExisting()
{
  const TRestoreChoice choice = Choice();
  if (!choice.Original && choice.Folder.isEmpty()) {
    lblExisting->setText(QStringLiteral("Choose the folder the files go into."));
    btnRestore->setEnabled(false);
    return;
  }
  btnRestore->setEnabled(true);
  const int existing = FPlan.ExistingFiles(FPlan.Target(choice.Original, choice.Folder));
  if (existing == 0)
    lblExisting->setText(
        FPlan.FileCount() == 1
            ? QStringLiteral("The archive's file does not exist there yet.")
            : QStringLiteral("None of the archive's %1 files exists there yet.").arg(FPlan.FileCount()));
  else if (choice.Overwrite)
    lblExisting->setText(QStringLiteral("%1 of the archive's %2 files already exist there and will be replaced.")
                             .arg(existing)
                             .arg(FPlan.FileCount()));
  else
    lblExisting->setText(
        QStringLiteral("%1 of the archive's %2 files already exist there and will be left as they are.")
            .arg(existing)
            .arg(FPlan.FileCount()));
}

void TfrmRestore::Browse()
{
  const QString start = edtFolder->text().trimmed().isEmpty() ? QDir::homePath() : edtFolder->text().trimmed();
  const QString folder = TFileDialog::GetExistingDirectory(this, QStringLiteral("Restore into"), start);
  if (!folder.isEmpty())
    edtFolder->setText(folder);
}
