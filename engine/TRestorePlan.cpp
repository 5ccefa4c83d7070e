// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/TRestorePlan.h"

#include "engine/TArchiveReader.h"
#include "platform/FileNames.h"

#include <QFileInfo>

#include <optional>

#include <sys/stat.h>

namespace {

// The steps of a stored path; empty for a path a restore refuses (absolute, or with "..").
QStringList Steps(const QString& AName)
{
  if (AName.startsWith(QLatin1Char('/')))
    return {};
  QStringList steps;
  for (const QString& step : AName.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (step == QLatin1String(".."))
      return {};
    if (step != QLatin1String("."))
      steps << step;
  }
  return steps;
}

// Collects the names and reads no data.
class TNameSink final : public TArchiveSink
{
public:
  bool Wanted(const TArchiveItem& AItem) override
  {
    (AItem.IsFolder ? Folders : Files) << AItem.Name;
    return false;
  }
  QString Begin(const TArchiveItem&) override { return QString(); }
  QString Write(const char*, std::size_t) override { return QString(); }
  QString End(bool) override { return QString(); }

  QStringList Files;
  QStringList Folders;
};

} // namespace

bool TRestorePlan::Read(std::shared_ptr<const TSevenZipLibrary> ALibrary, TZipType AType, const QString& AArchive,
                        bool AVolumes, const QString& APassword)
{
  FError.clear();
  QStringList names;
  if (!TArchiveReader::FindArchiveFiles(AArchive, AVolumes && AType == zSeven, names, FError))
    return false;
  QList<QByteArray> files;
  for (const QString& name : std::as_const(names))
    files << EncodeFileName(name);
  TArchiveReader reader(std::move(ALibrary));
  TNameSink sink;
  if (!reader.Read(AType, files, names, APassword, &sink)) {
    FError = reader.Errors().value(0, QStringLiteral("The archive cannot be read."));
    return false;
  }
  SetNames(sink.Files, sink.Folders);
  return true;
}

void TRestorePlan::SetNames(const QStringList& AFiles, const QStringList& AFolders)
{
  FFiles = AFiles;
  // The longest run of folders at the start of every entry's own folder.
  std::optional<QStringList> common;
  const auto narrow = [&common](QStringList AFolder) {
    if (!common) {
      common = std::move(AFolder);
      return;
    }
    qsizetype same = 0;
    while (same < common->size() && same < AFolder.size() && common->at(same) == AFolder.at(same))
      ++same;
    common->resize(same);
  };
  for (const QString& name : AFiles) {
    QStringList steps = Steps(name);
    if (steps.isEmpty())
      continue;
    steps.removeLast();
    narrow(std::move(steps));
  }
  for (const QString& name : AFolders)
    if (const QStringList steps = Steps(name); !steps.isEmpty())
      narrow(steps);
  FCommon = common ? common->join(QLatin1Char('/')) : QString();
}

TRestoreTarget TRestorePlan::Target(bool AOriginal, const QString& AFolder) const
{
  if (!AOriginal)
    return {AFolder, FCommon};
  QString folder = OriginalFolder();
  while (folder.size() > 1 && !QFileInfo(folder).isDir())
    folder = QFileInfo(folder).path();
  return {folder, folder.mid(1)};
}

int TRestorePlan::ExistingFiles(const TRestoreTarget& ATarget) const
{
  const QStringList strip = Steps(ATarget.StripFolder);
  QString base = ATarget.Folder;
  if (!base.endsWith(QLatin1Char('/')))
    base += QLatin1Char('/');
  int existing = 0;
  for (const QString& name : FFiles) {
    QStringList steps = Steps(name);
    if (steps.isEmpty())
      continue;
    if (steps.size() > strip.size() && steps.mid(0, strip.size()) == strip)
      steps = steps.mid(strip.size());
    struct stat status;
    if (::lstat(EncodeFileName(base + steps.join(QLatin1Char('/'))).constData(), &status) == 0)
      ++existing;
  }
  return existing;
}
