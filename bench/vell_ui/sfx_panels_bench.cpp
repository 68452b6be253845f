// Benchmarks of the sound-effect panels on the offscreen platform, each beside
// a reference: the same host models shown by a plain list of text rows.
//
//   vell_ui_sfx_panels_bench [--seconds N]
//
// Active-audio list: 32 rows whose "progress" the host writes at 30 Hz. Rounds
// alternate between the panel and the reference; a round runs from the host's
// first dataChanged to the window's next frameSwapped. The GUI thread's and
// any render thread's CPU time come from /proc/self/task over each run.
// SFX manager: 200 sources and 1,000 instances, window creation to its first
// frame (20 pairs; the first creation, which compiles the documents, apart),
// then a play-button click to the repainted frame with 10 instances playing.
#include "sfx_host_models.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(com_brindlewick_vell_uiPlugin)

using vell_ui_test::ActiveAudioModel;
using vell_ui_test::RoleListModel;

namespace {

const char* const kActiveList = "import QtQuick\nimport QtQuick.Window\nimport com.brindlewick.vell_ui\n"
                                "Window { width: 360; height: 1500; visible: true\n"
                                "  property alias model: list.model\n"
                                "  ActiveAudioList { id: list; anchors.fill: parent } }\n";
const char* const kPlainList = "import QtQuick\nimport QtQuick.Window\n"
                               "Window { width: 360; height: 1500; visible: true\n"
                               "  property alias model: list.model\n"
                               "  ListView { id: list; anchors.fill: parent; spacing: 5\n"
                               "    delegate: Item { required property var model; width: ListView.view.width; height: 40\n"
                               "      Rectangle { width: parent.width * model.progress; height: 40; color: \"#10FFFFFF\" }\n"
                               "      Text { text: model.name + \" \" + model.progress.toFixed(3) } } } }\n";
const char* const kPlainManager = "import QtQuick\nimport QtQuick.Window\n"
                                  "Window { width: 800; height: 600; visible: true\n"
                                  "  property alias availableSoundEffectsModel: sources.model\n"
                                  "  property alias soundEffectInstancesModel: instances.model\n"
                                  "  ListView { id: sources; width: 300; height: 600\n"
                                  "    delegate: Text { required property var model; height: 40; text: model.displayname } }\n"
                                  "  ListView { id: instances; x: 320; width: 480; height: 600\n"
                                  "    delegate: Text { required property var model; height: 40; text: model.summary } } }\n";

struct Stats {
    double median = 0, p95 = 0, p99 = 0, max = 0;
};

Stats statsOf(std::vector<double> values)
{
    Stats s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    auto at = [&](double q) { return values[std::min(values.size() - 1, size_t(q * (values.size() - 1) + 0.5))]; };
    s.median = at(0.5);
    s.p95 = at(0.95);
    s.p99 = at(0.99);
    s.max = values.back();
    return s;
}

double loadAverage()
{
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = 0;
        std::fclose(file);
    }
    return load;
}

// CPU seconds of the GUI thread (the process's own id) and of Qt Quick's
// render threads, from /proc/self/task.
double guiAndRenderCpuSeconds()
{
    const long ticks = sysconf(_SC_CLK_TCK);
    double total = 0;
    const QString self = QString::number(getpid());
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        QString name;
        if (comm.open(QIODevice::ReadOnly))
            name = QString::fromUtf8(comm.readAll()).trimmed();
        if (task != self && !name.contains("QSGRender"))
            continue;
        QFile stat("/proc/self/task/" + task + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        const QStringList fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            total += double(fields[11].toLongLong() + fields[12].toLongLong()) / ticks;
    }
    return total;
}

QQuickWindow* create(QQmlEngine& engine, const QByteArray& qml, const QUrl& url = {})
{
    QQmlComponent component(&engine);
    if (url.isEmpty())
        component.setData(qml, QUrl("file:///bench/Host.qml"));
    else
        component.loadUrl(url, QQmlComponent::PreferSynchronous);
    QObject* object = component.create();
    if (!object) {
        std::fprintf(stderr, "creation failed: %s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    return qobject_cast<QQuickWindow*>(object);
}

// Runs the event loop (sleeping while idle) until `done` or the time-out.
void waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(std::max<qint64>(1, std::min<qint64>(5, timeoutMs - timer.elapsed())), &loop,
                           &QEventLoop::quit);
        loop.exec();
    }
}

// Time from `act` to the window's next frameSwapped, in milliseconds; a
// negative value when no frame came within a second.
double toNextFrame(QQuickWindow* window, const std::function<void()>& act)
{
    bool swapped = false;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
    QElapsedTimer timer;
    timer.start();
    act();
    waitFor([&] { return swapped; }, 1000);
    QObject::disconnect(connection);
    return swapped ? timer.nsecsElapsed() / 1e6 : -1;
}

QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            found << child;
        found << itemsNamed(child, name);
    }
    return found;
}

void activeAudioList(QQmlEngine& engine, int seconds)
{
    ActiveAudioModel ours, reference;
    QList<QVariantMap> rows;
    for (int i = 0; i < 32; ++i)
        rows << QVariantMap{{"id", i}, {"name", QString("Sound %1").arg(i)}, {"progress", 0.0},
                            {"duration", 120.0}, {"isPlaying", true}, {"isPinned", i % 4 == 0}};
    ours.setRows(rows);
    reference.setRows(rows);

    const int runSeconds = std::max(1, seconds / 2);
    int oursMissed = 0, referenceMissed = 0;
    int* missedFrames = &oursMissed;
    auto run = [&](const QByteArray& qml, ActiveAudioModel& model, std::vector<double>* rounds, double* cpuShare) {
        QQuickWindow* window = create(engine, qml);
        window->setProperty("model", QVariant::fromValue<QObject*>(&model));
        QTest::qWaitForWindowExposed(window);
        QTest::qWait(200);
        const double cpuBefore = guiAndRenderCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        int round = 0;
        while (wall.elapsed() < runSeconds * 1000) {
            const double progress = (round % 300) / 300.0;
            const double ms = toNextFrame(window, [&] {
                for (int row = 0; row < model.rowCount(); ++row)
                    model.setValue(row, "progress", progress);
            });
            if (ms >= 0)
                rounds->push_back(ms);
            else
                ++*missedFrames;
            ++round;
            // 30 Hz: wait out the rest of the round.
            const qint64 next = qint64(round) * 1000 / 30;
            waitFor([&] { return wall.elapsed() >= next; }, int(std::max<qint64>(0, next - wall.elapsed())) + 1);
        }
        *cpuShare = (guiAndRenderCpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
        delete window;
    };

    std::vector<double> oursRounds, referenceRounds;
    double oursCpu = 0, referenceCpu = 0;
    const double loadBefore = loadAverage();
    // Interleaved halves: ours, reference, ours, reference; each side plays
    // `seconds` in all.
    for (int pass = 0; pass < 2; ++pass) {
        double cpu = 0;
        std::vector<double> part;
        missedFrames = &oursMissed;
        run(kActiveList, ours, &part, &cpu);
        oursRounds.insert(oursRounds.end(), part.begin(), part.end());
        oursCpu += cpu / 2;
        part.clear();
        missedFrames = &referenceMissed;
        run(kPlainList, reference, &part, &cpu);
        referenceRounds.insert(referenceRounds.end(), part.begin(), part.end());
        referenceCpu += cpu / 2;
    }
    const Stats o = statsOf(oursRounds), r = statsOf(referenceRounds);
    std::printf("active_audio_rounds %zu (ours, %d without a frame) %zu (reference, %d without a frame), "
                "load average %.2f -> %.2f\n",
                oursRounds.size(), oursMissed, referenceRounds.size(), referenceMissed, loadBefore, loadAverage());
    std::printf("active_audio_round_ms ours median %.2f p99 %.2f max %.2f | reference median %.2f p99 %.2f max %.2f | "
                "p99 ratio %.2f\n",
                o.median, o.p99, o.max, r.median, r.p99, r.max, r.p99 > 0 ? o.p99 / r.p99 : 0);
    std::printf("active_audio_gui_render_cpu_percent ours %.1f reference %.1f\n", oursCpu * 100, referenceCpu * 100);
}

void sfxManager(QQmlEngine& engine)
{
    RoleListModel sources{{"sfxid", "displayname"}};
    RoleListModel instances{{"eventId", "summary", "isReady"}};
    QList<QVariantMap> sourceRows, instanceRows;
    for (int i = 0; i < 200; ++i)
        sourceRows << QVariantMap{{"sfxid", QString("src%1").arg(i)}, {"displayname", QString("Source %1").arg(i)}};
    for (int i = 0; i < 1000; ++i)
        instanceRows << QVariantMap{{"eventId", QString("Q%1").arg(i)},
                                    {"summary", QString("Instance %1 of source %2").arg(i).arg(i % 200)},
                                    {"isReady", true}};
    sources.setRows(sourceRows);
    instances.setRows(instanceRows);
    const QUrl managerUrl("qrc:/qt/qml/com/brindlewick/vell_ui/qml/SfxManagerTool.qml");

    auto creation = [&](const QByteArray& qml, const QUrl& url) {
        QQuickWindow* window = nullptr;
        bool swapped = false;
        QElapsedTimer timer;
        timer.start();
        window = create(engine, qml, url);
        window->setProperty("availableSoundEffectsModel", QVariant::fromValue<QObject*>(&sources));
        window->setProperty("soundEffectInstancesModel", QVariant::fromValue<QObject*>(&instances));
        QObject::connect(window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
        window->show();
        waitFor([&] { return swapped; }, 5000);
        const double ms = timer.nsecsElapsed() / 1e6;
        delete window;
        QCoreApplication::processEvents();
        return ms;
    };

    const double firstOurs = creation({}, managerUrl);
    const double firstReference = creation(kPlainManager, {});
    std::vector<double> ours, reference, ratios;
    for (int pair = 0; pair < 20; ++pair) {
        ours.push_back(creation({}, managerUrl));
        reference.push_back(creation(kPlainManager, {}));
        ratios.push_back(ours.back() / reference.back());
    }
    const Stats o = statsOf(ours), r = statsOf(reference), q = statsOf(ratios);
    std::printf("sfx_manager_first_creation_ms ours %.1f reference %.1f\n", firstOurs, firstReference);
    std::printf("sfx_manager_creation_ms ours median %.1f p95 %.1f | reference median %.1f p95 %.1f | "
                "ratio per pair min %.2f median %.2f max %.2f | load average %.2f\n",
                o.median, o.p95, r.median, r.p95, *std::min_element(ratios.begin(), ratios.end()), q.median,
                q.max, loadAverage());

    // Play-button click to the repainted frame, 10 instances already playing.
    QQuickWindow* window = create(engine, {}, managerUrl);
    window->setProperty("availableSoundEffectsModel", QVariant::fromValue<QObject*>(&sources));
    window->setProperty("soundEffectInstancesModel", QVariant::fromValue<QObject*>(&instances));
    QTest::qWaitForWindowExposed(window);
    QTest::qWait(200);
    QList<QQuickItem*> buttons = itemsNamed(window->contentItem(), "instancePlayButton");
    std::sort(buttons.begin(), buttons.end(), [&](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
    });
    auto click = [&](QQuickItem* button) {
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    };
    for (int i = 0; i < 10 && i < buttons.size(); ++i)
        click(buttons[i]);
    std::vector<double> clicks;
    for (int i = 0; i < 200 && buttons.size() > 11; ++i) {
        const double ms = toNextFrame(window, [&] { click(buttons[10]); });
        if (ms >= 0)
            clicks.push_back(ms);
    }
    const Stats c = statsOf(clicks);
    std::printf("sfx_manager_play_click_to_frame_ms median %.2f p99 %.2f max %.2f (%zu clicks, load average %.2f)\n",
                c.median, c.p99, c.max, clicks.size(), loadAverage());
    delete window;
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickStyle::setStyle("Basic");
    QGuiApplication app(argc, argv);
    int seconds = 30;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QString(argv[i]) == "--seconds")
            seconds = std::max(2, QString(argv[i + 1]).toInt());
    }
    QQmlEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    activeAudioList(engine, seconds);
    sfxManager(engine);
    return 0;
}
