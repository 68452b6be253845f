#pragma once
// An installation of the program in a temporary home for a bench's children: the
// show written by the demo-show maker, the current-show record, OSC on a port that
// is free now, an empty settings file (no web-service address, so the start-up's
// file list fails at once, as on a machine that was never given one).

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <functional>
#include <stdexcept>

#include "osc_settings.h"
#include "vell/current_show.h"

namespace bench_program {

inline QString BinaryFolder() { return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath(); }

struct ShowSize {
  int songs = 0;       // 0: the demo show
  int scorePages = 0;  // 0: the maker's default
};

// The demo show, or a generated one of the size asked for, written by the maker.
inline void MakeDemoShow(const ShowSize& size, const QString& showFolder) {
  QStringList arguments;
  if (size.songs > 0) arguments << "--songs" << QString::number(size.songs);
  if (size.scorePages > 0) arguments << "--score-pages" << QString::number(size.scorePages);
  arguments << showFolder;
  QProcess maker;
  maker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  maker.start(BinaryFolder() + "/make-demo-show", arguments);
  if (!maker.waitForFinished(600000) || maker.exitStatus() != QProcess::NormalExit || maker.exitCode() != 0)
    throw std::runtime_error("make-demo-show failed");
}

class Installation {
 public:
  explicit Installation(const ShowSize& size)
      : Installation([size](const QString& showFolder) { MakeDemoShow(size, showFolder); }) {}
  // The show the maker writes into the show folder.
  explicit Installation(const std::function<void(const QString& showFolder)>& makeShow) {
    if (!home_.isValid()) throw std::runtime_error("no temporary folder");
    dataFolder_ = QDir(home_.path()).filePath("data/arbor_deck");
    const QString showFolder = QDir(dataFolder_).filePath("Bench Show");
    QDir().mkpath(showFolder);
    makeShow(showFolder);

    CurrentShow show;
    show.show_name = "Bench Show";
    show.customer_name = "Bench Players";
    show.show_folder = showFolder.toStdString();
    vell::WriteCurrentShow(show, QDir(dataFolder_).filePath(vell::kCurrentShowFileName).toStdString());
    // An empty settings file: no web-service address, so the start-up's file list
    // fails at once, as on a machine that was never given one.
    QSettings(QDir(dataFolder_).filePath("general_settings.vell"), QSettings::IniFormat).sync();
    // OSC on a port that is free now, as an operator's own port would be.
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    oscPort_ = probe.localPort();
    vell::osc::OscSettings(true, oscPort_).Write(QDir(dataFolder_).filePath("osc_settings.vell").toStdString());
  }
  int OscPort() const { return oscPort_; }
  const QString& DataFolder() const { return dataFolder_; }

  // The environment of a process that runs on this installation.
  void Apply(QProcessEnvironment& environment) const {
    environment.insert("XDG_DATA_HOME", QDir(home_.path()).filePath("data"));
    environment.insert("XDG_CACHE_HOME", QDir(home_.path()).filePath("cache"));
    environment.insert("XDG_CONFIG_HOME", QDir(home_.path()).filePath("config"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
  }
  void ApplyHere() const {
    QProcessEnvironment environment;
    Apply(environment);
    for (const QString& key : environment.keys()) qputenv(key.toUtf8(), environment.value(key).toUtf8());
  }

 private:
  QTemporaryDir home_;
  QString dataFolder_;
  int oscPort_ = 0;
};

}  // namespace bench_program
