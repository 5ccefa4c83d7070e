// SPDX-License-Identifier: GPL-3.0-or-later
// What a restore of an archive would do before it starts: the folder the archive's files have in
// common (where they came from), where they go for a chosen target, and how many files are
// already there and would be replaced. Only the archive's names are read, not its data.
#pragma once

#include "types/SharedTypes.h"

#include <QString>
#include <QStringList>

#include <memory>

class TSevenZipLibrary;

// Where a restore writes: the folder it opens, and the stored folder its paths start below.
struct TRestoreTarget
{
  QString Folder;
  QString StripFolder;
};

class TRestorePlan
{
public:
  // Lists the names of the archive AArchive (its volumes AArchive.001... when AVolumes). False,
  // with Error set, when it cannot be read.
  [[nodiscard]] bool Read(std::shared_ptr<const TSevenZipLibrary> ALibrary, TZipType AType, const QString& AArchive,
                          bool AVolumes, const QString& APassword);
  // Takes the stored names as they are, for an archive read elsewhere.
  void SetNames(const QStringList& AFiles, const QStringList& AFolders);

  const QString& Error() const { return FError; }
  int FileCount() const { return static_cast<int>(FFiles.size()); }
  // The absolute folder every entry is in ("/" when they share none): the original location.
  QString OriginalFolder() const { return QLatin1Char('/') + FCommon; }

  // The original location, or AFolder with paths starting below the common folder. The original
  // location's folder is the deepest of its folders that still exists, so that missing ones are
  // restored with the archive's modes and times.
  TRestoreTarget Target(bool AOriginal, const QString& AFolder) const;
  // Files of the archive that already exist under ATarget (a symbolic link counts).
  int ExistingFiles(const TRestoreTarget& ATarget) const;

private:
  QStringList FFiles;
  QString FCommon;
  QString FError;
};
