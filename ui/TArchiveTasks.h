// SPDX-License-Identifier: GPL-3.0-or-later
// "Verify archive" and "Restore..." for a profile's archive: the work with a progress window the
// user can cancel, then a summary of what was found or restored.
#pragma once

#include <QString>

#include <functional>

class QWidget;
class TBackupProfile;

class TArchiveTasks
{
public:
  // Message boxes, the folder chooser and the progress window belong to AParent.
  explicit TArchiveTasks(QWidget* AParent);

  // True when the archive (every volume, every entry) was read back sound.
  bool Verify(const TBackupProfile& AProfile);
  // Asks which archive when earlier ones are kept (the newest proposed), then where it goes (the
  // original location or another folder) and whether existing files are replaced (they are
  // not unless asked, and the user confirms how many), and restores the whole archive. True when
  // every entry was restored.
  bool Restore(const TBackupProfile& AProfile);

  // One line per verify and restore with its outcome, for the program's log.
  std::function<void(const QString& ALine)> OnLog;

private:
  void Log(const QString& ALine) const;

  QWidget* FParent;
};
