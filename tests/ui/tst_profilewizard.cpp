// SPDX-License-Identifier: GPL-3.0-or-later
// The profile wizard walked page by page on a fake home folder with Thunderbird, Firefox, GNOME's
// Evolution reminder launcher and the user's folders (two of them not made yet); the profile it
// makes is stored and backed up into a real 7z archive.
#include "profiles/TBackupProfileManager.h"
#include "sysinfo/TSystemSources.h"
#include "tests/support/ModalGuard.h"
#include "tests/support/OffscreenNoise.h"
#include "ui/TAlertControls.h"
#include "ui/TDestinationControls.h"
#include "ui/TEntryListEditor.h"
#include "ui/TEntryListView.h"
#include "ui/TFileDialog.h"
#include "ui/TMessageBox.h"
#include "ui/TWizardProgress.h"
#include "ui/TfrmBackupProfileWizard.h"
#include "ui/TfrmFolderSelect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

const QString ProgramKey = QStringLiteral("\\Software\\Quenfield\\Orvel");

class TFakeRunner : public TCommandRunner
{
public:
  bool Run(const QString&, const QStringList& AArguments, const QStringList&, QString& AOutput) override
  {
    if (AArguments.value(2) != QStringLiteral("x-scheme-handler/mailto"))
      return false;
    AOutput = QStringLiteral("thunderbird.desktop\n");
    return true;
  }
};

class TProgressRecorder : public TWizardProgress
{
public:
  QStringList FShown;
  QList<int> FProgress;
  bool FVisible = false;
  void ShowProgress(const QString& ACaption, bool AWaiting) override
  {
    FShown << ACaption + (AWaiting ? QStringLiteral(" (waiting)") : QString());
    FVisible = true;
  }
  void SetProgress(int AProgress) override { FProgress << AProgress; }
  void UpdateProgress() override {}
  void HideProgress() override { FVisible = false; }
};

void WriteFile(const QString& APath, const QByteArray& AContent)
{
  QVERIFY(QDir().mkpath(QFileInfo(APath).path()));
  QFile file(APath);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(AContent), AContent.size());
}

QStringList Entries(const TBackupProfile& AProfile)
{
  QStringList result;
  for (int i = 0; i < AProfile.Files().Count(); ++i) {
    const TBackupProfileFile* entry = AProfile.Files().GetItem(i);
    result << entry->Folder() + QLatin1Char('|') + entry->FileMask() + QLatin1Char('|') +
                  (entry->Recursive() ? QStringLiteral("R") : QStringLiteral("-"));
  }
  return result;
}

QString Run7z(const QStringList& AArguments, bool& AOk)
{
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QStringLiteral("7z"), AArguments);
  AOk = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  return QString::fromLocal8Bit(process.readAll());
}

} // namespace

class TestProfileWizard : public QObject
{
  Q_OBJECT

  QTemporaryDir FDir;
  QString FHome;
  TFakeRunner FRunner;

  std::unique_ptr<TModalWatchdog> FWatchdog;

  QString Path(const QString& AName) const { return FDir.filePath(AName); }
  // Only the fake home: the data folders of the machine (XDG_DATA_DIRS) are never searched.
  TSystemSources Sources()
  {
    return TSystemSources(FHome,
                          {"HOME=" + FHome, "XDG_DATA_HOME=" + FHome + "/.local/share",
                           "XDG_CONFIG_HOME=" + FHome + "/.config", "XDG_DATA_DIRS=" + FHome + "/usr/share"},
                          FHome + "/dpkg-status", {}, FRunner);
  }

private slots:
  void initTestCase()
  {
    HideOffscreenNoise();
    QVERIFY(FDir.isValid());
    FHome = Path("home");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("config")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(Path("etc")));
    WriteFile(FHome + "/.local/share/applications/thunderbird.desktop",
              "[Desktop Entry]\nType=Application\nName=Thunderbird\nExec=thunderbird %u\n");
    WriteFile(FHome + "/.local/share/applications/firefox-esr.desktop",
              "[Desktop Entry]\nType=Application\nName=Firefox\nExec=/usr/lib/firefox-esr/firefox-esr %u\n");
    WriteFile(FHome + "/.thunderbird/profiles.ini", "[Profile0]\nName=default-release\nIsRelative=1\nPath=t.default\n");
    WriteFile(FHome + "/.thunderbird/t.default/prefs.js", "user_pref(\"a\", 1);\n");
    WriteFile(FHome + "/.mozilla/firefox/profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=a.default\n\n"
                                                        "[Profile1]\nName=work\nIsRelative=1\nPath=b.work\n");
    WriteFile(FHome + "/.mozilla/firefox/a.default/places.sqlite", "SQLite format 3");
    WriteFile(FHome + "/.mozilla/firefox/b.work/places.sqlite", "SQLite format 3");
    // What GNOME installs for Evolution's reminders, Evolution itself missing.
    WriteFile(FHome + "/usr/share/applications/org.gnome.Evolution-alarm-notify.desktop",
              "[Desktop Entry]\nType=Application\nName=Evolution Alarm Notify\n"
              "Exec=/usr/libexec/evolution-data-server/evolution-alarm-notify\n");
    // Music and videos are not defined, so they are ~/Music and ~/Videos, which do not exist.
    WriteFile(FHome + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                 "XDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_DESKTOP_DIR=\"$HOME/\"\n");
    WriteFile(FHome + "/Dokumente/letter.txt", "Dear reader");
    WriteFile(FHome + "/Pictures/cat.jpg", "not a real picture");
  }
  void init()
  {
    TMessageBox::SetHeadless(true);
    FWatchdog = std::make_unique<TModalWatchdog>();
  }
  void cleanup()
  {
    FWatchdog.reset();
    TMessageBox::Reset();
    TFileDialog::Reset();
  }

  void pagesCheckAndBuildTheIncludeEntries()
  {
    const TSystemSources sources = Sources();
    TProgressRecorder progress;
    TfrmBackupProfileWizard wizard(sources, progress);
    TBackupProfile profile;
    profile.SetPassword("secret");
    RunInDialog(&wizard, [&] {
      using W = TfrmBackupProfileWizard;
      QCOMPARE(wizard.CurrentPage(), W::PageWelcome);
      QVERIFY(!wizard.btnBack->isVisible());
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      // An empty name keeps the page; a single space is a name.
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      QCOMPARE(wizard.CurrentPage(), W::PageProfileDetails);
      QCOMPARE(TMessageBox::Shown().value(0).Text, QStringLiteral("Please specify a valid profile name."));
      QTest::keyClicks(wizard.editName, " ");
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      QCOMPARE(wizard.CurrentPage(), W::PageApplicationDetails);
      QVERIFY(wizard.cbThunderbird->isEnabled() && wizard.cbThunderbird->isChecked());
      QVERIFY(!wizard.cbEvolution->isEnabled());
      for (QCheckBox* box : {wizard.cbOutlook, wizard.cbOutlookExpress, wizard.cbWindowsMail, wizard.cbInternetExplorer,
                             wizard.cbSafari})
        QVERIFY2(box->isHidden(), qPrintable(box->text()));
      // The user-data boxes carry the folders' names; the desktop folder is switched off.
      QCOMPARE(wizard.cbMyDocuments->text(), QStringLiteral("Dokumente"));
      QCOMPARE(wizard.cbMyVideo->text(), QStringLiteral("Videos"));
      QVERIFY(wizard.cbMyMusic->isChecked());
      QVERIFY(!wizard.cbDesktop->isEnabled() && !wizard.cbDesktop->isChecked());
      QVERIFY(wizard.cbFirefox->isChecked() && !wizard.cbChrome->isEnabled());
      QCOMPARE(wizard.ComboBoxFirefoxProfile->currentText(), QStringLiteral("All"));
      QCOMPARE(wizard.ComboBoxFirefoxProfile->count(), 3);
      QCOMPARE(progress.FShown.last(), QStringLiteral("Gathering System Information... (waiting)"));
      QVERIFY(!progress.FVisible);

      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      QCOMPARE(wizard.CurrentPage(), W::PageIncludedFilesFolders);
      QCOMPARE(progress.FShown.last(), QStringLiteral("Generating File List..."));
      QCOMPARE(progress.FProgress.first(), 0);
      QCOMPARE(progress.FProgress.last(), 100);
      // Folders that do not exist yet are kept and shown as not found.
      const QString firefox = FHome + "/.mozilla/firefox/";
      QCOMPARE(Entries(profile),
               (QStringList{FHome + "/.thunderbird/t.default/|*.*|R", firefox + "a.default/|places.sqlite|-",
                            firefox + "b.work/|places.sqlite|-", FHome + "/Dokumente/|*.*|R", FHome + "/Music/|*.*|R",
                            FHome + "/Videos/|*.*|R", FHome + "/Pictures/|*.*|R"}));
      QCOMPARE(wizard.ListViewFiles->topLevelItemCount(), 7);
      QCOMPARE(wizard.ListViewFiles->topLevelItem(0)->text(2), QStringLiteral("True"));
      const QTreeWidgetItem* music = wizard.ListViewFiles->topLevelItem(4);
      QCOMPARE(music->text(0), FHome + "/Music/ (not found)");
      QVERIFY(TEntryListView::EntryMissing(music));
      QVERIFY(!TEntryListView::EntryMissing(wizard.ListViewFiles->topLevelItem(3)));
      QCOMPARE(wizard.ListViewFiles->headerItem()->text(2), QStringLiteral("Recursive"));

      // Back asks first; No stays, Yes goes back and the list is rebuilt from the boxes on return.
      TMessageBox::QueueAnswer(TMessageBox::maNo);
      QTest::mouseClick(wizard.btnBack, Qt::LeftButton);
      QCOMPARE(wizard.CurrentPage(), W::PageIncludedFilesFolders);
      TMessageBox::QueueAnswer(TMessageBox::maYes);
      QTest::mouseClick(wizard.btnBack, Qt::LeftButton);
      QCOMPARE(wizard.CurrentPage(), W::PageApplicationDetails);
      wizard.ComboBoxFirefoxProfile->setCurrentIndex(1);
      wizard.cbMyPictures->setChecked(false);
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      QCOMPARE(Entries(profile),
               (QStringList{FHome + "/.thunderbird/t.default/|*.*|R", firefox + "b.work/|places.sqlite|-",
                            FHome + "/Dokumente/|*.*|R", FHome + "/Music/|*.*|R", FHome + "/Videos/|*.*|R"}));

      // The exclusion page is skipped.
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      QCOMPARE(wizard.CurrentPage(), W::PageBackupDestination);
      wizard.Destination->ComboBoxZipType->setCurrentIndex(zSeven);
      QCOMPARE(wizard.Destination->editKeepArchives->text(), QStringLiteral("replace the archive each time"));
      wizard.Destination->editKeepArchives->setValue(4);
      wizard.Destination->editZipFile->setText(Path("wizard.7z"));
      // The password taken over from the profile must be confirmed.
      const int shown = TMessageBox::Shown().size();
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      QCOMPARE(TMessageBox::Shown().value(shown).Text, QStringLiteral("Passwords do not match"));
      QCOMPARE(wizard.CurrentPage(), W::PageBackupDestination);
      wizard.Destination->editPassword->clear();
      wizard.Destination->TrackBarCompression->setValue(4);
      QCOMPARE(wizard.Destination->lblCompression->text(), QStringLiteral("Compression Level: Maximum (recommended)"));
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      QCOMPARE(wizard.CurrentPage(), W::PageBackupAlerts);
      wizard.Alerts->TrackBarAlertDays->setValue(9);
      QCOMPARE(wizard.Alerts->lblAlertDays->text(),
               QStringLiteral("Alert if backup has not been performed in the last 9 day(s)"));
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      // The advanced page is shown only when asked for on the first page.
      QCOMPARE(wizard.CurrentPage(), W::PageComplete);
      QVERIFY(!wizard.btnNext->isVisible() && wizard.btnFinish->isVisible());
      QTest::mouseClick(wizard.btnFinish, Qt::LeftButton);
    });
    QVERIFY(wizard.Execute(profile));
    QCOMPARE(profile.ProfileName(), QStringLiteral(" "));
    QCOMPARE(profile.ZipType(), zSeven);
    QCOMPARE(profile.ZipFile(), Path("wizard.7z"));
    QCOMPARE(profile.Password(), QString());
    QCOMPARE(profile.AlertDays(), 9);
    QCOMPARE(profile.CompressionLevel(), clMaximum);
    QCOMPARE(profile.KeepArchives(), 4);
    QCOMPARE(profile.FileExclusions().Count(), 0);

    // Cancel reports false and copies nothing back.
    RunInDialog(&wizard, [&] {
      QCOMPARE(wizard.CurrentPage(), TfrmBackupProfileWizard::PageWelcome);
      wizard.cbAdvanced->setChecked(true);
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      wizard.editName->setText("Changed");
      QTest::mouseClick(wizard.btnCancel, Qt::LeftButton);
    });
    QVERIFY(!wizard.Execute(profile));
    QCOMPARE(profile.ProfileName(), QStringLiteral(" "));
  }

  void includedPageEditsTheEntriesAndWantsOneThatExists()
  {
    const TSystemSources sources = Sources();
    TProgressRecorder progress;
    TfrmBackupProfileWizard wizard(sources, progress);
    TBackupProfile profile;
    RunInDialog(&wizard, [&] {
      using W = TfrmBackupProfileWizard;
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      wizard.editName->setText("Mine");
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      // Only the music folder, which does not exist yet: nothing would be backed up.
      for (QCheckBox* box :
           {wizard.cbThunderbird, wizard.cbFirefox, wizard.cbMyDocuments, wizard.cbMyPictures, wizard.cbMyVideo})
        box->setChecked(false);
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      QCOMPARE(wizard.CurrentPage(), W::PageIncludedFilesFolders);
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      QCOMPARE(wizard.CurrentPage(), W::PageIncludedFilesFolders);
      QVERIFY(TMessageBox::Shown().constLast().Text.startsWith("None of the folders in the list exists."));

      // Remove asks, then the list is empty and Next says so.
      wizard.ListViewFiles->setCurrentItem(wizard.ListViewFiles->topLevelItem(0));
      TMessageBox::QueueAnswer(TMessageBox::maYes);
      QTest::mouseClick(wizard.FilesEditor->btnRemove, Qt::LeftButton);
      QCOMPARE(profile.Files().Count(), 0);
      QCOMPARE(wizard.ListViewFiles->topLevelItemCount(), 0);
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      QCOMPARE(wizard.CurrentPage(), W::PageIncludedFilesFolders);
      QVERIFY(TMessageBox::Shown().constLast().Text.startsWith("There is nothing to back up yet."));

      // "Add File..." through the file dialog, "Add Folder..." through the folder dialog.
      QCOMPARE(wizard.FilesEditor->btnAddFile->text(), QStringLiteral("Add File..."));
      TFileDialog::QueueFileName(FHome + "/Pictures/cat.jpg");
      QTest::mouseClick(wizard.FilesEditor->btnAddFile, Qt::LeftButton);
      RunInDialog(&wizard, [&] {
        auto* select = qobject_cast<TfrmFolderSelect*>(QApplication::activeModalWidget());
        QVERIFY(select);
        select->SelectFolder(FHome + "/Dokumente");
        QTest::mouseClick(select->btnOk, Qt::LeftButton);
      });
      QTest::mouseClick(wizard.FilesEditor->btnAddFolder, Qt::LeftButton);
      QCOMPARE(Entries(profile), (QStringList{FHome + "/Pictures|cat.jpg|-", FHome + "/Dokumente|*.*|R"}));
      QCOMPARE(wizard.ListViewFiles->topLevelItemCount(), 2);
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      QCOMPARE(wizard.CurrentPage(), W::PageBackupDestination);

      // An archive name needs a folder and a name before its extension.
      QCOMPARE(wizard.Destination->ComboBoxZipType->count(), 2);
      for (const QString& name : QStringList{".7z", FHome + "/.7z", "Mine.7z"}) {
        wizard.Destination->editZipFile->setText(name);
        QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
        QCOMPARE(wizard.CurrentPage(), W::PageBackupDestination);
        QCOMPARE(TMessageBox::Shown().constLast().Kind, TMessageBox::mkError);
        QVERIFY2(TMessageBox::Shown().constLast().Text.startsWith("\"" + name + "\" is not a valid archive name"),
                 qPrintable(TMessageBox::Shown().constLast().Text));
      }
      wizard.Destination->editZipFile->setText(Path("Mine.7z"));
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      QCOMPARE(wizard.CurrentPage(), W::PageBackupAlerts);
      QTest::mouseClick(wizard.btnCancel, Qt::LeftButton);
    });
    QVERIFY(!wizard.Execute(profile));
  }

  void ntBackupIsOfferedOnlyToAProfileThatHasIt()
  {
    const TSystemSources sources = Sources();
    TProgressRecorder progress;
    TfrmBackupProfileWizard wizard(sources, progress);
    TBackupProfile profile;
    profile.SetZipType(zNTBackup);
    profile.SetZipFile(Path("system.7z"));
    RunInDialog(&wizard, [&] {
      QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      wizard.editName->setText("System");
      for (int page = 0; page < 3; ++page)
        QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
      QCOMPARE(wizard.CurrentPage(), TfrmBackupProfileWizard::PageBackupDestination);
      QCOMPARE(wizard.Destination->ComboBoxZipType->count(), 3);
      QCOMPARE(wizard.Destination->ComboBoxZipType->currentText(), QStringLiteral("NT Backup"));
      QCOMPARE(wizard.Destination->editZipFile->text(), Path("system.bkf"));
      QVERIFY(!wizard.Destination->editPassword->isEnabled() && !wizard.Destination->editSpanning->isEnabled());
      QVERIFY(!wizard.Destination->editKeepArchives->isEnabled());
      QTest::mouseClick(wizard.btnCancel, Qt::LeftButton);
    });
    QVERIFY(!wizard.Execute(profile));
    QCOMPARE(profile.ZipType(), zNTBackup);

    // The same controls for a profile of another type drop it again.
    TBackupProfile other;
    RunInDialog(&wizard, [&] {
      QCOMPARE(wizard.Destination->ComboBoxZipType->count(), 2);
      QCOMPARE(wizard.Destination->ComboBoxZipType->currentIndex(), int(other.ZipType()));
      QTest::mouseClick(wizard.btnCancel, Qt::LeftButton);
    });
    QVERIFY(!wizard.Execute(other));
  }

  void wizardProfileBacksUpIntoAnArchive()
  {
    if (QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty())
      QSKIP("The 7z command is not installed (p7zip-full).");
    QVERIFY(QDir().mkpath(Path("logs")));
    const QString archive = Path("Mail and documents.7z");
    const TSystemSources sources = Sources();
    TProgressRecorder progress;
    {
      TBackupProfileManager manager;
      manager.SetRegistryKey(ProgramKey);
      manager.SetLogFolder(Path("logs") + QLatin1Char('/'));
      manager.SetPluginFolder(Path("plugins") + QLatin1Char('/'));
      TBackupProfile* profile = manager.NewProfile(QString());
      TfrmBackupProfileWizard wizard(sources, progress);
      RunInDialog(&wizard, [&] {
        QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
        wizard.editName->setText("Mail and documents");
        QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
        wizard.cbFirefox->setChecked(false);
        QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
        QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
        wizard.Destination->ComboBoxZipType->setCurrentIndex(zSeven);
        wizard.Destination->editZipFile->setText(archive);
        wizard.Destination->editPassword->clear();
        QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
        QTest::mouseClick(wizard.btnNext, Qt::LeftButton);
        QTest::mouseClick(wizard.btnFinish, Qt::LeftButton);
      });
      QVERIFY(wizard.Execute(*profile));
      QCOMPARE(Entries(*profile),
               (QStringList{FHome + "/.thunderbird/t.default/|*.*|R", FHome + "/Dokumente/|*.*|R",
                            FHome + "/Music/|*.*|R", FHome + "/Videos/|*.*|R", FHome + "/Pictures/|*.*|R"}));
      QVERIFY(profile->SaveProfile());
    }
    TBackupProfileManager manager;
    manager.SetRegistryKey(ProgramKey);
    manager.SetLogFolder(Path("logs") + QLatin1Char('/'));
    manager.SetPluginFolder(Path("plugins") + QLatin1Char('/'));
    manager.LoadProfiles();
    manager.QueueAdd(QStringLiteral("Mail and documents"));
    QVERIFY(manager.Backup());
    const QString volume = archive + QStringLiteral(".001");
    bool ok = false;
    const QString tested = Run7z({"t", "-p-", volume}, ok);
    QVERIFY2(ok && tested.contains(QLatin1String("Everything is Ok")), qPrintable(tested));
    const QString listed = Run7z({"l", "-ba", volume}, ok);
    QVERIFY(ok);
    for (const char* name : {"prefs.js", "letter.txt", "cat.jpg"})
      QVERIFY2(listed.contains(QLatin1String(name)), qPrintable(listed));
  }
};

QTEST_MAIN(TestProfileWizard)
#include "tst_profilewizard.moc"
