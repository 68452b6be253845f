// The score view on a generated scanned-like score (300 pages of about 2.2 MB, A4 at 150 dpi
// with paper noise: 654 MB of pages, 455 MB as a gzip tar archive; the sizes are printed at
// the start), offscreen in a real engine, each figure beside the same in a score view shown the
// same pages from a plain folder of their PNG files (the reference), interleaved round by
// round (the order swapped every round), with the ratio per pair and the machine's load:
//
//   first listing   the controller made and asked for its pages (no pages kept yet) to
//                   page 150 drawn; the reference lists the folder and is given its files;
//   second start    a new controller on the same score, to page 150 drawn;
//   forward odd     page 149 to 150, and
//   forward even    page 150 to 151: a turn forward from either parity of page, each once
//                   the view has read ahead what it reads ahead (no image loading);
//   back            page 300 to 299 (300 shown first);
//   last to first   page 300 to page 1.
//
// Then the same on a tiny disk: the program's data and cache folders on a file system of
// 64 MiB of the bench's own (a tmpfs, mounted as root; "not measured" otherwise), too
// small for the kept pages, beside the reference on the same pages (prefixed "tiny disk").
//
// Each figure runs from the request (the controller's list, or the page notification the
// player sends) to the first frame drawn with the page in its box. The goal, after the
// first listing: each turn within 300 ms.
//
// Usage: musical_ui_score_page_bench [--rounds N] [--pages N] [--only normal|tiny]

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>
#include <sys/mount.h>
#include <QtQml/qqmlextensionplugin.h>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../support/paired_rounds.h"
#include "score_view_controller.h"
#include "vell/current_show.h"

Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)
Q_IMPORT_QML_PLUGIN(com_brindlewick_musical_uiPlugin)

namespace {

const char* const kWindow = R"(
import QtQuick
import com.brindlewick.musical_ui
Window {
  width: 700; height: 900; visible: true
  property alias score: view
  ScoreView { id: view; anchors.fill: parent }
}
)";

constexpr int kWidth = 1240, kHeight = 1754;

// A scanned page: paper noise, staves as darker rows, a mark that tells the pages apart.
QByteArray ScannedPage(int number) {
  std::mt19937 random(static_cast<unsigned>(number));
  QImage image(kWidth, kHeight, QImage::Format_Grayscale8);
  for (int y = 0; y < kHeight; ++y) {
    uchar* row = image.scanLine(y);
    const bool staff = (y / 12) % 10 < 5 && y % 12 == 0;
    for (int x = 0; x < kWidth; ++x) row[x] = static_cast<uchar>((staff ? 40 : 230) + random() % 24);
  }
  for (int y = 100; y < 100 + number % 300; ++y) std::memset(image.scanLine(y) + 100, 0, 40);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG", 90);
  return bytes;
}

// The pages into `folder` as NNNN.png and into the score `scoreFile`, a gzip tar archive.
qint64 WriteScore(const QString& folder, const QString& scoreFile, int pages) {
  QDir().mkpath(folder);
  struct archive* writer = archive_write_new();
  archive_write_set_format_pax_restricted(writer);
  archive_write_add_filter_gzip(writer);
  archive_write_set_filter_option(writer, "gzip", "compression-level", "1");
  archive_write_open_filename(writer, QFile::encodeName(scoreFile).constData());
  qint64 total = 0;
  for (int page = 1; page <= pages; ++page) {
    const QByteArray png = ScannedPage(page);
    const QString name = QString("%1.png").arg(page, 4, 10, QChar('0'));
    QFile file(QDir(folder).filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(png);
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, ("score/" + name).toUtf8().constData());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, png.size());
    archive_write_header(writer, entry);
    archive_write_data(writer, png.constData(), static_cast<size_t>(png.size()));
    archive_entry_free(entry);
    total += png.size();
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return total;
}

QObject* Child(QObject* root, const char* name) { return root->findChild<QObject*>(QString::fromLatin1(name)); }

// One score view in a window of its own.
struct View {
  std::unique_ptr<QQuickWindow> window;
  QObject* item = nullptr;
  QObject* shown = nullptr;

  View(QQmlEngine& engine, QQmlComponent& component) {
    window.reset(qobject_cast<QQuickWindow*>(component.create()));
    item = window->property("score").value<QObject*>();
    shown = Child(item, "leftPage");
    WaitUntil([&] { return window->isExposed(); });
    (void)engine;
  }

  static bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 600000) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
      if (waited.elapsed() > timeoutMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }

  // Milliseconds from `request` to the first frame drawn with page `page` in the box.
  double Time(const std::function<void()>& request, int page) {
    QElapsedTimer took;
    took.start();
    request();
    const bool shownInTime = WaitUntil([&] {
      const QStringList pages = item->property("imageListModel").toStringList();
      return pages.size() >= page && shown->property("source").toString() == pages[page - 1] &&
             shown->property("status").toInt() == 1;
    });
    if (!shownInTime) std::printf("page %d did not show\n", page);
    bool drawn = false;
    auto connection = QObject::connect(window.get(), &QQuickWindow::frameSwapped, [&] { drawn = true; });
    window->update();
    WaitUntil([&] { return drawn; }, 5000);
    QObject::disconnect(connection);
    return took.nsecsElapsed() / 1e6;
  }

  double TurnTo(const std::function<void(int)>& turn, int page) {
    return Time([&] { turn(page); }, page);
  }
};

struct Figures {
  std::map<std::string, std::vector<double>> ms;

  // Until no page image of the view is loading: what the view reads ahead has been read.
  static void Settle(View& view) {
    View::WaitUntil([&] {
      for (QObject* image : view.item->findChildren<QObject*>())
        if (image->inherits("QQuickImage") && image->property("status").toInt() == 2) return false;
      return true;
    }, 120000);
  }

  // One round of each measure: the listing that shows the middle page, turns forward
  // from both parities, back and from the last page to the first, then a second start.
  void Measure(View& view, int pages, const std::function<void()>& start, const std::function<void(int)>& turn,
               const std::string& prefix) {
    const int middle = pages / 2;
    view.item->setProperty("currentIndex", middle - 2);
    ms[prefix + "first listing"].push_back(view.Time(start, middle - 1));
    Settle(view);
    ms[prefix + "forward odd"].push_back(view.TurnTo(turn, middle));
    Settle(view);
    ms[prefix + "forward even"].push_back(view.TurnTo(turn, middle + 1));
    view.TurnTo(turn, pages);
    Settle(view);
    ms[prefix + "back"].push_back(view.TurnTo(turn, pages - 1));
    view.TurnTo(turn, pages);
    Settle(view);
    ms[prefix + "last to first"].push_back(view.TurnTo(turn, 1));
    view.item->setProperty("currentIndex", middle - 1);
    ms[prefix + "second start"].push_back(view.Time(start, middle));
  }
};

const std::vector<std::string> kMeasures = {"first listing", "second start", "forward odd", "forward even", "back",
                                            "last to first"};

// A tmpfs of `megabytes` at `folder`; false when it cannot be mounted.
bool MountTinyDisk(const QString& folder, int megabytes) {
  QDir().mkpath(folder);
  const std::string options = "size=" + std::to_string(megabytes) + "m";
  return ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QTemporaryDir home;
  QQuickStyle::setStyle("Basic");
  QGuiApplication app(argc, argv);
  int rounds = 3, pages = 300;
  std::string only;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--pages") == 0) pages = std::max(4, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--only") == 0) only = argv[i + 1];
  }

  const QString showFolder = QDir(home.path()).filePath("show");
  const QString pageFolder = QDir(home.path()).filePath("pages");
  QDir().mkpath(showFolder);
  const QString scoreFile = QDir(showFolder).filePath("Bench-Score.score");
  const qint64 bytes = WriteScore(pageFolder, scoreFile, pages);
  std::printf("score: %d pages, %.0f MB of PNG (%.1f MB a page), %.0f MB on disk; load %s\n", pages, bytes / 1e6,
              bytes / 1e6 / pages, QFileInfo(scoreFile).size() / 1e6, bench::MachineLoad().c_str());

  QQmlEngine engine;
  engine.addImportPath("qrc:/qt/qml");
  QQmlComponent component(&engine);
  component.setData(kWindow, QUrl("memory:/ScoreBenchWindow.qml"));
  View::WaitUntil([&] { return !component.isLoading(); });
  if (!component.isReady()) {
    std::printf("%s\n", component.errorString().toUtf8().constData());
    return 1;
  }
  auto show = std::make_shared<CurrentShow>();
  show->customer_name = "Bench";
  show->show_name = "Score";
  show->show_folder = showFolder.toStdString();

  // The program's folders: on the bench's own disk, or on a tiny one.
  const QString tinyDisk = QDir(home.path()).filePath("tiny");
  const auto useFolders = [&](const QString& root) {
    qputenv("XDG_DATA_HOME", QDir(root).filePath("data").toUtf8());
    qputenv("XDG_CACHE_HOME", QDir(root).filePath("cache").toUtf8());
    QDir(QDir(root).filePath("data")).removeRecursively();
    QDir(QDir(root).filePath("cache")).removeRecursively();
  };
  std::vector<std::string> prefixes;
  if (only.empty() || only == "normal") prefixes.push_back("");
  bool tinyMounted = false;
  if (only.empty() || only == "tiny") {
    tinyMounted = MountTinyDisk(tinyDisk, 64);
    if (tinyMounted)
      prefixes.push_back("tiny disk ");
    else
      std::printf("tiny disk: not measured (a tmpfs cannot be mounted here: %s)\n", std::strerror(errno));
  }

  Figures ours, reference;
  for (const std::string& prefix : prefixes) {
    for (int round = 0; round < rounds; ++round) {
      const auto subject = [&] {
        useFolders(prefix.empty() ? home.path() : tinyDisk);
        View view(engine, component);
        std::unique_ptr<vell::qt::ScoreViewController> controller;
        const auto start = [&] {
          controller.reset();
          controller = std::make_unique<vell::qt::ScoreViewController>(view.item, nullptr, show, &engine);
          controller->UpdateImages();
        };
        const auto turn = [&](int page) { controller->SetCurrentPage(static_cast<unsigned>(page)); };
        ours.Measure(view, pages, start, turn, prefix);
        controller.reset();
      };
      const auto plain = [&] {
        View view(engine, component);
        // URLs of this round's own, so that no page comes out of the engine's image cache.
        int listing = 0;
        const auto start = [&] {
          QStringList urls;
          for (const QString& name : QDir(pageFolder).entryList({"*.png"}, QDir::Files, QDir::Name))
            urls << QUrl::fromLocalFile(QDir(pageFolder).filePath(name)).toString() +
                        QString("?round=%1-%2-%3").arg(QString::fromStdString(prefix)).arg(round).arg(++listing);
          view.item->setProperty("imageListModel", urls);
          QMetaObject::invokeMethod(view.item, "updateImages", Qt::QueuedConnection);
        };
        const auto turn = [&](int page) { view.item->setProperty("currentIndex", page - 1); };
        reference.Measure(view, pages, start, turn, prefix);
      };
      bench::RunPair(round, subject, plain);
      std::printf("%sround %d (load %s):", prefix.c_str(), round + 1, bench::MachineLoad().c_str());
      for (const std::string& measure : kMeasures)
        std::printf(" %s %.0f ms vs %.0f ms;", measure.c_str(), ours.ms[prefix + measure].back(),
                    reference.ms[prefix + measure].back());
      std::printf("\n");
    }
  }
  std::printf("medians over %d rounds (ours vs the plain folder, the ratio per pair), load %s:\n", rounds,
              bench::MachineLoad().c_str());
  bool met = true;
  for (const std::string& prefix : prefixes)
    for (const std::string& measure : kMeasures) {
      const std::string name = prefix + measure;
      std::vector<double> ratios;
      for (int round = 0; round < rounds; ++round)
        ratios.push_back(ours.ms[name][round] / std::max(0.001, reference.ms[name][round]));
      const double median = bench::Percentile(ours.ms[name], 0.5);
      std::printf("  %-24s %8.0f ms vs %6.0f ms; ", name.c_str(), median, bench::Percentile(reference.ms[name], 0.5));
      bench::PrintRatios("ratio", ratios);
      if (measure != "first listing" && measure != "second start") met = met && median <= 300;
    }
  std::printf("goal (each turn within 300 ms after the first listing): %s\n", met ? "met" : "not met");
  if (tinyMounted) ::umount2(QFile::encodeName(tinyDisk).constData(), MNT_DETACH);
  return 0;
}
