/*
 * Checks what AppSettings keeps in an INI file and what it does when the file is missing, damaged
 * or cannot be written. The volumes, the output device and the MIDI source travel through Write
 * and Read, whereas a dialog flag is stored and looked up by its own calls without either. A test
 * usually sets values on one object and opens a second one on the same path, as a restart of the
 * program would. Paths lie in a temporary folder made anew for each test.
 */
#include "app_settings.h"

#include "../support/stderr_capture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <stdexcept>

namespace {

// Supplies the temporary folder and short ways to open settings on it or to put raw text in the
// file beforehand. QTemporaryDir removes the folder together with the fixture.
class AppSettingsTest : public ::testing::Test {
 protected:
  QString FilePath() const { return folder.filePath(vell::AppSettings::kFileName); }

  // The store is built here with the INI format named outright, so the handwritten files of the
  // tests are parsed the same on every platform. AppSettings takes the pointer over.
  std::unique_ptr<vell::AppSettings> Open(const QString& path) const {
    return std::make_unique<vell::AppSettings>(
        std::make_unique<QSettings>(path, QSettings::IniFormat));
  }
  std::unique_ptr<vell::AppSettings> Open() const { return Open(FilePath()); }

  void WriteFile(const QByteArray& content) const { WriteFile(FilePath(), content); }
  // The file is closed when the helper returns, so the content has left QFile's buffer before any
  // settings object reads it.
  void WriteFile(const QString& path, const QByteArray& content) const {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
  }

  QTemporaryDir folder;
};

TEST_F(AppSettingsTest, missingFileReadsAsFallbacksAndShowsEveryDialog) {
  auto settings = Open();
  EXPECT_TRUE(settings->Read());
  EXPECT_EQ(settings->GetDefaultVolume(), 1.0);
  EXPECT_EQ(settings->GetClickVolume(), 1.0);
  EXPECT_TRUE(settings->GetDefaultOutputDeviceString().isEmpty());
  EXPECT_TRUE(settings->GetCurrentMidiSourceName().isEmpty());
  EXPECT_TRUE(settings->ShouldShowDialog("ShowRehearsalNotice"));
  EXPECT_FALSE(QFile::exists(FilePath())) << "reading creates no file";
}

TEST_F(AppSettingsTest, writtenValuesReadBackInANewObjectBesideTheDialogFlags) {
  {
    auto settings = Open();
    settings->SetShowDialog("ClickToolNotification", false);
    settings->SetDefaultVolume(0.5);
    settings->SetDefaultOutputDeviceString("alsa_output.usb-stage-left");
    settings->SetClickVolume(0.25);
    settings->SetCurrentMidiSourceName("Keyboard In");
    EXPECT_TRUE(settings->Write());
  }
  auto reread = Open();
  reread->Read();
  EXPECT_EQ(reread->GetDefaultVolume(), 0.5);
  EXPECT_EQ(reread->GetDefaultOutputDeviceString(), "alsa_output.usb-stage-left");
  EXPECT_EQ(reread->GetClickVolume(), 0.25);
  EXPECT_EQ(reread->GetCurrentMidiSourceName(), "Keyboard In");
  EXPECT_FALSE(reread->ShouldShowDialog("ClickToolNotification")) << "Write leaves the group";

  QSettings raw(FilePath(), QSettings::IniFormat);
  // childKeys at the top level lists the general keys and leaves out those inside groups, so the
  // dialog flag is not counted among the four.
  EXPECT_EQ(raw.childKeys().size(), 4) << "the four values live in the general section";
  EXPECT_EQ(raw.value("Dialogs/ClickToolNotification").toStringList(), QStringList{"false"});
}

// The first object is still alive while the second reads, so the flush that QSettings does on
// destruction plays no part in the result.
TEST_F(AppSettingsTest, writeReachesTheDiskBeforeTheObjectGoes) {
  auto settings = Open();
  settings->SetDefaultVolume(0.75);
  settings->Write();
  auto other = Open();
  other->Read();
  EXPECT_EQ(other->GetDefaultVolume(), 0.75);
}

TEST_F(AppSettingsTest, aMissingKeyReadsAsItsFixedFallbackNotAsTheValueHeldBefore) {
  WriteFile("[General]\ndefaultVolume=0.4\n");
  auto settings = Open();
  // These three are set in memory but absent from the file. Read must replace them with the
  // fallbacks 1.0 and empty text, while the stored 0.4 is taken over.
  settings->SetClickVolume(0.3);
  settings->SetDefaultOutputDeviceString("old device");
  settings->SetCurrentMidiSourceName("old source");
  settings->Read();
  EXPECT_EQ(settings->GetDefaultVolume(), 0.4);
  EXPECT_EQ(settings->GetClickVolume(), 1.0);
  EXPECT_TRUE(settings->GetDefaultOutputDeviceString().isEmpty());
  EXPECT_TRUE(settings->GetCurrentMidiSourceName().isEmpty());
}

TEST_F(AppSettingsTest, volumesThatAreNotNumbersOrOutsideTheRangeReadAsTheirFallback) {
  struct Case {
    QByteArray stored;
    double expected;
  };
  // Both ends of the range, 0 and 1, are valid. A number outside falls back instead of being
  // clamped: -0.5 gives 1.0, not 0. "0.5dB" shows that a leading number is not enough.
  const std::vector<Case> cases = {
      {"0.25", 0.25}, {"0", 0.0},     {"1", 1.0},     {"loud", 1.0},
      {"", 1.0},      {"7", 1.0},     {"-0.5", 1.0},  {"nan", 1.0},
      {"inf", 1.0},   {"0.5dB", 1.0},
  };
  // One file per case: QSettings caches a file by name, size and time, and two
  // same-sized files written within one clock tick would read as the first.
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const QString path = folder.filePath(QString("case%1.vell").arg(i));
    WriteFile(path, "[General]\ndefaultVolume=" + c.stored + "\nclickVolumeLinear=" + c.stored + "\n");
    auto settings = Open(path);
    settings->Read();
    EXPECT_EQ(settings->GetDefaultVolume(), c.expected) << c.stored.constData();
    EXPECT_EQ(settings->GetClickVolume(), c.expected) << c.stored.constData();
  }
}

TEST_F(AppSettingsTest, aFileOfGarbageReadsAsFallbacks) {
  QByteArray garbage;
  for (int i = 0; i < 4096; ++i) {
    // 73 is odd, so the sequence passes through all 256 byte values before it repeats, zero bytes
    // and line breaks included; 4096 bytes are sixteen such rounds.
    garbage.append(static_cast<char>((i * 73 + 11) % 256));
  }
  WriteFile(garbage);
  auto settings = Open();
  EXPECT_TRUE(settings->Read());
  EXPECT_EQ(settings->GetDefaultVolume(), 1.0);
  EXPECT_EQ(settings->GetClickVolume(), 1.0);
  EXPECT_TRUE(settings->ShouldShowDialog("ShowRehearsalNotice"));
}

TEST_F(AppSettingsTest, dialogFlagsFollowTheStoredText) {
  struct Case {
    QByteArray stored;
    bool shown;
  };
  // Just "false" in any letter case and "0" hide the dialog. Other text shows it, even "no", so an
  // unknown entry cannot silence a notice.
  const std::vector<Case> cases = {
      {"false", false}, {"FALSE", false}, {"False", false}, {"0", false},
      {"true", true},   {"yes", true},    {"no", true},     {"1", true},
  };
  for (const Case& c : cases) {
    WriteFile("[Dialogs]\nShowRehearsalNotice=" + c.stored + "\n");
    auto settings = Open();
    EXPECT_EQ(settings->ShouldShowDialog("ShowRehearsalNotice"), c.shown) << c.stored.constData();
  }
}

TEST_F(AppSettingsTest, aHiddenDialogStaysHiddenAfterARestartUntilShownAgain) {
  // Each Open() makes a temporary that is gone at the end of its statement, so the flag must be
  // stored by SetShowDialog alone, with no call to Write.
  Open()->SetShowDialog("ShowRehearsalNotice", false);
  EXPECT_FALSE(Open()->ShouldShowDialog("ShowRehearsalNotice"));
  EXPECT_TRUE(Open()->ShouldShowDialog("ClickToolNotification"));
  Open()->SetShowDialog("ShowRehearsalNotice", true);
  EXPECT_TRUE(Open()->ShouldShowDialog("ShowRehearsalNotice"));
}

// A FIFO in the file's place is never opened (a read would block) nor replaced: the
// settings are held in memory and a write says they are not kept. Once it is removed,
// the next write keeps all of them.
TEST_F(AppSettingsTest, overAnEntryThatIsNotAFileNothingIsKeptUntilItIsRemovedThenEverything) {
  ASSERT_EQ(::mkfifo(FilePath().toLocal8Bit().constData(), 0644), 0);
  // Uses the constructor that takes a path, so AppSettings itself looks at what stands there;
  // Open() would hand it a QSettings already made for the path.
  vell::AppSettings settings(FilePath());
  {
    StderrCapture capture;
    settings.SetShowDialog("ClickToolNotification", false);
    EXPECT_NE(capture.Text().find("not kept until it is removed"), std::string::npos) << capture.Text();
  }
  EXPECT_FALSE(settings.ShouldShowDialog("ClickToolNotification")) << "held for the session";
  settings.SetDefaultVolume(0.5);
  // Caught by hand because the message counts as well: it must name the file and say what has to
  // happen before settings are kept.
  try {
    settings.Write();
    FAIL() << "a write over the FIFO must say it was not kept";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(FilePath().toStdString()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("not kept until it is removed"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(QFileInfo(FilePath()).isFile()) << "the FIFO stays";

  ASSERT_TRUE(QFile::remove(FilePath()));
  // 0.25 replaces the 0.5 whose write failed. The dialog flag is not set again, so its presence in
  // the file shows that the values held in memory were written along.
  settings.SetDefaultVolume(0.25);
  EXPECT_TRUE(settings.Write());
  auto reread = Open();
  reread->Read();
  EXPECT_EQ(reread->GetDefaultVolume(), 0.25);
  EXPECT_FALSE(reread->ShouldShowDialog("ClickToolNotification")) << "the flag set meanwhile is kept too";
}

// The settings file's folder is blocked by a plain file, so nothing can be written there.
class UnwritableAppSettingsTest : public AppSettingsTest {
 protected:
  void SetUp() override {
    QFile blocker(folder.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // The path uses a plain file as if it were a folder. That fails for every user, while missing
    // write permission would not stop a test run as root.
    path = folder.filePath("blocker/general_settings.vell");
  }
  QString path;
};

TEST_F(UnwritableAppSettingsTest, writeThrowsNamingTheFile) {
  auto settings = Open(path);
  settings->SetDefaultVolume(0.5);
  try {
    settings->Write();
    FAIL() << "Write must report a file it cannot write";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
  }
}

TEST_F(UnwritableAppSettingsTest, setShowDialogWritesOneLineToStandardError) {
  auto settings = Open(path);
  StderrCapture capture;
  settings->SetShowDialog("ClickToolNotification", false);
  const std::string text = capture.Text();
  // Unlike Write, SetShowDialog does not throw but reports. One line break means one message,
  // which must name both the dialog and the file.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_NE(text.find("ClickToolNotification"), std::string::npos) << text;
  EXPECT_NE(text.find(path.toStdString()), std::string::npos) << text;
}

}  // namespace
