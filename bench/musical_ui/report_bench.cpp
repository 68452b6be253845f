// musical_ui_report_bench [--out DIR] [--rounds N] [--entries N] [SHOW_FOLDER...]
//
// 1. The event-log report of each show, exported as the program exports it (the
//    HTML built on the GUI thread, the PDF printed on a thread of its own), against
//    a plain QTextDocument::print of the same HTML without images on a thread of
//    its own, to the same PDF writer settings (A4, 1000 dpi, 0.75 in margins, the
//    same page size), round by round with the order swapped every round. While
//    each runs, a 5 ms timer on the GUI thread notes the longest time between two
//    turns of its event loop (from the request to the file written): what the
//    window and OSC wait at worst. Per pair it reports the time ratio (whole export
//    / reference), the HTML build's share of the reference time, the ratio of the
//    longest GUI stalls, the PDF size ratio and the ratio of peak-memory growth (the
//    peak is reset through /proc/self/clear_refs before each run), with the
//    machine's load beside each round (peak growth is compared with at least 4 MB,
//    below which it is the allocator's reuse of memory freed by earlier runs).
//    Budgets: a large show (make-demo-show --songs 60 --edits-per-song 200) exports
//    in <= 10 s, and export <= 1.3 x reference, HTML build <= 10 % of it, size and
//    memory growth <= 2 x; the demo show exports in <= 1 s; no GUI stall of any
//    show's export over 100 ms. The last line of each show is its export time
//    beside the plain print's, against its budget, and its longest GUI stall.
// 2. The export dialog (the program's own document, offscreen) opened on a folder
//    of N entries (--entries, default 100,000) that it does not show, beside one
//    shown PDF file: first N ".txt" files (hidden by the type "PDF files (*.pdf)"),
//    then N dot-files. From the opening to the first frame with the folder listed,
//    its longest GUI stall and its peak-memory growth, against a plain listing of
//    the same folder (the names a dialog shows, read on the GUI thread), round by
//    round. Budgets: listed in < 1 s, < +50 MB, no GUI stall over 100 ms.
//
// --out DIR keeps DIR/<show folder name>.pdf. Exit 1 with the reason when an
// export fails, 3 when a budget is missed. Run it with a sound server (the
// player needs one).
//
// A large show for it: make-demo-show --songs 60 --edits-per-song 200 FOLDER
// (200 edits, 20 markers a song, 11 OSC destinations).
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../support/paired_rounds.h"
#include "export_manager.h"
#include "osc_settings.h"
#include "report_print_job.h"
#include "show_manager.h"
#include "vell/current_show.h"
#include "vell_player/ad2_audio_interface.h"
#include "vell_player/interface.h"

Q_GUI_EXPORT int qt_defaultDpiX();
Q_GUI_EXPORT int qt_defaultDpiY();

Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_musical_uiPlugin)

namespace {

// A report of at least this many characters of HTML is held to the ratios.
constexpr qsizetype kLargeHtml = 200000;
// Growth of the peak below this is the allocator reusing what earlier runs
// freed; the memory ratio is taken against at least this much.
constexpr long kMemoryFloorKb = 4096;
// Export budgets: a large show (the 60-song show with 200 edits a song) and a small one.
constexpr double kLargeShowSeconds = 10.0, kSmallShowSeconds = 1.0;
// The window and OSC answer within this while a report prints or a folder lists.
constexpr double kGuiStallSeconds = 0.100;
// The export dialog on a crowded folder: listed within, grown by at most.
constexpr double kDialogSeconds = 1.0;
constexpr long kDialogGrowthKb = 50 * 1024;

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  return 0;
}

// Resets the peak resident size to the current one; returns the current one.
long ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusKb("VmRSS");
}

struct Run {
  double seconds = 0;
  long memoryGrowthKb = 0;
  qint64 bytes = 0;
  double longestStall = 0;
};

// Runs work that `start` begins on the GUI thread (what it does before it returns
// holds the thread) and that calls `done` there when it has ended, while the GUI
// thread's event loop turns: the longest time between two of its turns, from the
// start to the end, as a 5 ms timer on it sees them.
double LongestGuiStall(const std::function<void(std::function<void()>)>& start) {
  QEventLoop loop;
  bool ended = false;
  double last = bench::WallSeconds(), longest = 0;
  const auto turn = [&] {
    const double now = bench::WallSeconds();
    longest = std::max(longest, now - last);
    last = now;
  };
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, turn);
  probe.start();
  start([&] {
    ended = true;
    loop.quit();
  });
  if (!ended) loop.exec();
  turn();
  return longest;
}

// body returns the longest GUI stall of its run.
template <typename Body>
Run Measure(const QString& file, Body&& body) {
  if (!file.isEmpty()) QFile::remove(file);
  Run run;
  const long before = ResetPeak();
  const double start = bench::WallSeconds();
  run.longestStall = body();
  run.seconds = bench::WallSeconds() - start;
  run.memoryGrowthKb = StatusKb("VmHWM") - before;
  run.bytes = QFileInfo(file).size();
  return run;
}

void PlainPrint(const QString& html, const QString& file) {
  QTextDocument document;
  document.setHtml(html);
  QPdfWriter writer(file);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setResolution(1000);
  writer.setPageMargins(QMarginsF(0.75, 0.75, 0.75, 0.75), QPageLayout::Inch);
  const QRectF printable = writer.pageLayout().paintRect(QPageLayout::Point);
  document.setPageSize(QSizeF(printable.width() * qt_defaultDpiX() / 72.0, printable.height() * qt_defaultDpiY() / 72.0));
  document.print(&writer);
}

// The reference: the plain print on a thread of its own, the GUI thread idle.
double PlainPrintBeside(const QString& html, const QString& file) {
  std::unique_ptr<QThread> thread(QThread::create([&] { PlainPrint(html, file); }));
  return LongestGuiStall([&](std::function<void()> done) {
    QObject::connect(thread.get(), &QThread::finished, qApp, done);
    thread->start();
  });
}

// The program's export: the HTML built here, the print on the job's thread.
// `build` is the time the HTML took.
double ExportAsTheProgramDoes(vell::qt::ExportManager& exporter, double* build) {
  std::unique_ptr<vell::qt::ReportPrintJob> print;
  QString failure;
  const double stall = LongestGuiStall([&](std::function<void()> done) {
    const double start = bench::WallSeconds();
    print = exporter.Export();
    *build = bench::WallSeconds() - start;
    QObject::connect(print.get(), &vell::qt::ReportPrintJob::Finished, print.get(), [&failure, done](QString error) {
      failure = error;
      done();
    });
  });
  if (!failure.isEmpty()) throw std::runtime_error(failure.toStdString());
  return stall;
}

struct Verdict {
  bool met = true;
  void Check(bool ok, const char* what) {
    std::printf("  %s: %s\n", what, ok ? "met" : "MISSED");
    met = met && ok;
  }
};

bool BenchShow(const QString& folder, const QString& outDir, int rounds, const QString& scratch) {
  const QString dataFolder = scratch + "/data";
  QDir().mkpath(dataFolder);
  std::shared_ptr<Interface> player(vell::CreatePlayer(folder.toStdString(), dataFolder.toStdString(), nullptr));
  auto show = std::make_shared<vell::ShowManager>(player);
  const QString name = QFileInfo(folder).fileName();
  const QString ours = scratch + "/ours.pdf";
  const QString reference = scratch + "/reference.pdf";
  CurrentShow current;
  current.show_name = name.toStdString();
  current.customer_name = "Bench Players";
  current.show_folder = folder.toStdString();
  vell::qt::ExportManager exporter(current, show, player, vell::osc::OscSettings(true, 55037), name,
                                   QUrl::fromLocalFile(ours), "Arbor|Deck");

  const QString html = exporter.BuildDocument();
  QString plainHtml = html;
  plainHtml.remove(QRegularExpression("<img[^>]*>"));
  std::printf("%s: %lld table rows, %lld characters of HTML, %lld without images; load %s\n", qPrintable(name),
              (long long)html.count(QLatin1String("<tr class='row")), (long long)html.size(),
              (long long)plainHtml.size(), bench::MachineLoad().c_str());

  // One unmeasured run of each first: fonts, resources and caches are loaded
  // once per process, not per export.
  double warm = bench::WallSeconds(), build = 0;
  ExportAsTheProgramDoes(exporter, &build);
  std::printf("  warm-up export %.3f s\n", bench::WallSeconds() - warm);
  warm = bench::WallSeconds();
  PlainPrintBeside(plainHtml, reference);
  std::printf("  warm-up reference %.3f s\n", bench::WallSeconds() - warm);

  std::vector<double> timeRatios, buildShares, stallRatios, sizeRatios, memoryRatios, exportSeconds, plainSeconds,
      stalls, referenceStalls;
  for (int round = 0; round < rounds; ++round) {
    Run mine, plain;
    auto runOurs = [&] { mine = Measure(ours, [&] { return ExportAsTheProgramDoes(exporter, &build); }); };
    auto runReference = [&] { plain = Measure(reference, [&] { return PlainPrintBeside(plainHtml, reference); }); };
    bench::RunPair(round, runOurs, runReference);
    if (mine.bytes == 0) throw std::runtime_error("the export wrote no file");
    timeRatios.push_back(mine.seconds / plain.seconds);
    buildShares.push_back(build / plain.seconds);
    stallRatios.push_back(mine.longestStall / plain.longestStall);
    sizeRatios.push_back(double(mine.bytes) / double(plain.bytes));
    memoryRatios.push_back(double(mine.memoryGrowthKb) / double(std::max(plain.memoryGrowthKb, kMemoryFloorKb)));
    exportSeconds.push_back(mine.seconds);
    plainSeconds.push_back(plain.seconds);
    stalls.push_back(mine.longestStall);
    referenceStalls.push_back(plain.longestStall);
    std::printf(
        "  round %d: export %.3f s (HTML %.3f s), reference %.3f s; longest GUI stall %.1f / %.1f ms; PDF %lld / %lld "
        "bytes; peak growth %ld / %ld kB; load %s\n",
        round + 1, mine.seconds, build, plain.seconds, mine.longestStall * 1e3, plain.longestStall * 1e3,
        (long long)mine.bytes, (long long)plain.bytes, mine.memoryGrowthKb, plain.memoryGrowthKb,
        bench::MachineLoad().c_str());
  }
  bench::PrintRatios("  export / reference time", timeRatios);
  bench::PrintRatios("  HTML build / reference time", buildShares);
  bench::PrintRatios("  longest GUI stall ours / reference", stallRatios);
  bench::PrintRatios("  PDF size ours / reference", sizeRatios);
  bench::PrintRatios("  peak-memory growth ours / max(reference, 4 MB)", memoryRatios);
  const double medianExport = bench::Percentile(exportSeconds, 0.5);

  // The ratios are budgets of a large show; both are held to their time.
  Verdict verdict;
  if (html.size() >= kLargeHtml) {
    verdict.Check(bench::Percentile(timeRatios, 0.5) <= 1.3, "export <= 1.3 x reference (median)");
    verdict.Check(bench::Percentile(buildShares, 0.5) <= 0.10, "HTML build <= 10 % of reference (median)");
    verdict.Check(bench::Percentile(sizeRatios, 0.5) <= 2.0, "PDF size <= 2 x reference");
    verdict.Check(bench::Percentile(memoryRatios, 0.5) <= 2.0, "peak-memory growth <= 2 x reference (median)");
  }

  if (!outDir.isEmpty()) {
    QDir().mkpath(outDir);
    const QString kept = QDir(outDir).filePath(name + ".pdf");
    QFile::remove(kept);
    if (!QFile::copy(ours, kept)) throw std::runtime_error("cannot write " + kept.toStdString());
    std::printf("  kept %s\n", qPrintable(kept));
  }
  const double budget = html.size() >= kLargeHtml ? kLargeShowSeconds : kSmallShowSeconds;
  const bool inBudget = medianExport <= budget;
  std::printf("%s: report export median %.3f s beside the plain print's %.3f s (budget <= %.0f s): %s; load %s\n",
              qPrintable(name), medianExport, bench::Percentile(plainSeconds, 0.5), budget,
              inBudget ? "met" : "MISSED", bench::MachineLoad().c_str());
  const double longestStall = bench::Percentile(stalls, 1.0);
  const bool answered = longestStall <= kGuiStallSeconds;
  std::printf("%s: GUI thread's longest stall during the export %.1f ms over %d rounds, beside the idle GUI thread's "
              "%.1f ms while the plain print runs (goal <= %.0f ms): %s; load %s\n",
              qPrintable(name), longestStall * 1e3, rounds, bench::Percentile(referenceStalls, 1.0) * 1e3,
              kGuiStallSeconds * 1e3, answered ? "met" : "MISSED", bench::MachineLoad().c_str());
  show.reset();
  player->Shutdown();
  return verdict.met && inBudget && answered;
}

// A folder of `entries` entries the export dialog does not show, beside one it does.
void MakeCrowdedFolder(const QString& folder, int entries, const QString& pattern) {
  QDir().mkpath(folder);
  for (int n = 0; n < entries; ++n) {
    QFile file(QDir(folder).filePath(pattern.arg(n)));
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + file.fileName().toStdString());
  }
  QFile shown(QDir(folder).filePath("Tonight.pdf"));
  if (!shown.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + shown.fileName().toStdString());
}

// The names a save dialog under "*.pdf" shows, read as plainly as can be.
int PlainListing(const QString& folder) {
  QStringList names;
  QDirIterator it(folder, {"*.pdf"}, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot);
  while (it.hasNext()) names << it.nextFileInfo().fileName();
  names.sort(Qt::CaseInsensitive);
  return int(names.size());
}

// Opens the dialog on the folder; its longest GUI stall until the first frame
// that shows the folder listed.
double OpenDialog(QQmlComponent& component, const QString& folder) {
  std::unique_ptr<QObject> dialog(component.create());
  if (!dialog) throw std::runtime_error(component.errorString().toStdString());
  auto* window = qobject_cast<QQuickWindow*>(dialog.get());
  QObject* list = window->findChild<QObject*>("folderList");
  QTimer poll;
  const double stall = LongestGuiStall([&](std::function<void()> done) {
    QMetaObject::invokeMethod(dialog.get(), "openAt", Q_ARG(QVariant, QUrl::fromLocalFile(folder)),
                              Q_ARG(QVariant, QStringLiteral("Export.pdf")));
    // Listed: the one shown row is there; then its first frame.
    QObject::connect(&poll, &QTimer::timeout, window, [&poll, list, window, done] {
      if (list->property("count").toInt() < 1) return;
      poll.stop();
      QObject::connect(window, &QQuickWindow::frameSwapped, window, done, Qt::SingleShotConnection);
      window->update();
    });
    poll.start(1);
  });
  QMetaObject::invokeMethod(dialog.get(), "close");
  return stall;
}

bool BenchDialog(int entries, int rounds, const QString& scratch) {
  QQmlEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  QQmlComponent component(&engine, QUrl("qrc:/qt/qml/com/brindlewick/musical_ui/qml/ExportLogDialog.qml"));
  if (component.isError()) throw std::runtime_error(component.errorString().toStdString());
  // The modules and the document load once per process.
  const QString warm = QDir(scratch).filePath("warm");
  MakeCrowdedFolder(warm, 0, QString());
  OpenDialog(component, warm);

  bool met = true;
  const struct {
    const char* what;
    QString pattern;
  } kinds[] = {{"\".txt\" files", "notes %1.txt"}, {"dot-files", ".draft %1.pdf"}};
  for (const auto& kind : kinds) {
    const QString folder = QDir(scratch).filePath(QString(kind.what).remove(QRegularExpression("[^a-z]")));
    MakeCrowdedFolder(folder, entries, kind.pattern);
    std::printf("export dialog on %d %s and one PDF file; load %s\n", entries, kind.what, bench::MachineLoad().c_str());
    std::vector<double> ratios, seconds, stalls, growths;
    for (int round = 0; round < rounds; ++round) {
      Run mine, plain;
      auto runOurs = [&] { mine = Measure(QString(), [&] { return OpenDialog(component, folder); }); };
      auto runReference = [&] {
        plain = Measure(QString(), [&] {
          const double start = bench::WallSeconds();
          if (PlainListing(folder) != 1) throw std::runtime_error("the folder lists more than its one PDF file");
          return bench::WallSeconds() - start;
        });
      };
      bench::RunPair(round, runOurs, runReference);
      ratios.push_back(mine.seconds / plain.seconds);
      seconds.push_back(mine.seconds);
      stalls.push_back(mine.longestStall);
      growths.push_back(double(mine.memoryGrowthKb));
      std::printf("  round %d: dialog listed and drawn %.3f s, plain listing %.3f s; longest GUI stall %.1f ms; "
                  "peak growth %ld / %ld kB; load %s\n",
                  round + 1, mine.seconds, plain.seconds, mine.longestStall * 1e3, mine.memoryGrowthKb,
                  plain.memoryGrowthKb, bench::MachineLoad().c_str());
    }
    bench::PrintRatios("  dialog / plain listing time", ratios);
    const double slowest = bench::Percentile(seconds, 1.0), stall = bench::Percentile(stalls, 1.0);
    const double growth = bench::Percentile(growths, 1.0);
    const bool ok = slowest < kDialogSeconds && growth < kDialogGrowthKb && stall <= kGuiStallSeconds;
    std::printf("export dialog on %d %s: listed in at most %.3f s (goal < %.0f s), peak growth at most %.1f MB "
                "(goal < %ld MB), longest GUI stall %.1f ms (goal <= %.0f ms): %s; load %s\n",
                entries, kind.what, slowest, kDialogSeconds, growth / 1024, kDialogGrowthKb / 1024, stall * 1e3,
                kGuiStallSeconds * 1e3, ok ? "met" : "MISSED", bench::MachineLoad().c_str());
    met = met && ok;
    QDir(folder).removeRecursively();
  }
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QQuickStyle::setStyle("Basic");
  QGuiApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QStringList args = app.arguments();
  args.removeFirst();
  QString outDir;
  int rounds = 6, entries = 100000;
  QStringList shows;
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == "--out" && i + 1 < args.size()) {
      outDir = args[++i];
    } else if (args[i] == "--rounds" && i + 1 < args.size()) {
      rounds = std::max(1, args[++i].toInt());
    } else if (args[i] == "--entries" && i + 1 < args.size()) {
      entries = std::max(1, args[++i].toInt());
    } else if (args[i].startsWith("-")) {
      std::fprintf(stderr,
                   "usage: musical_ui_report_bench [--out DIR] [--rounds N] [--entries N] [SHOW_FOLDER...]\n");
      return 2;
    } else {
      shows << args[i];
    }
  }
  bool met = true;
  for (const QString& folder : shows) {
    QTemporaryDir scratch;
    try {
      met = BenchShow(QFileInfo(folder).absoluteFilePath(), outDir, rounds, scratch.path()) && met;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "musical_ui_report_bench: %s: %s\n", qPrintable(folder), e.what());
      return 1;
    }
  }
  QTemporaryDir scratch;
  try {
    met = BenchDialog(entries, rounds, scratch.path()) && met;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "musical_ui_report_bench: the export dialog: %s\n", e.what());
    return 1;
  }
  return met ? 0 : 3;
}
