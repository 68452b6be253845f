// Benchmarks of the sound-effect panels on the offscreen platform, each beside
// a reference: the same host models shown by a plain list of text rows.
//
//   vell_ui_sfx_panels_bench [--seconds N]
//
// Active-audio list: 32 rows of 120 s sounds whose "progress" the host writes
// at 30 Hz. Both windows are open; each tick runs an update round on each, in
// alternating order. Per round: the round itself (the host's first dataChanged
// to the window's next frameSwapped); its work, the same less the wait for the
// frame to start; that work split into the host's writes and the frame; and
// the CPU time of the GUI thread and any render thread. The rounds in which the
// rows' time lines change (a new second shown) are also printed apart from
// those in which only the bars move. The share of a core per side sums its
// rounds' CPU time; the process's GUI and render threads over the whole run
// (/proc/self/task) are printed beside it.
// The host moves "progress" by one of two laws (HostLaw): the sounds playing
// at the speed of play, the figures checked ("active_audio_*"), then a stress
// law twelve times as fast, in which 4 rounds in 10 show a new second where
// play shows 1 in 30 ("active_audio_stress_*", printed, not checked).
// The offscreen platform starts a requested frame only when a 5 ms timer runs
// out (QT_QPA_UPDATE_IDLE_TIME), a wait no panel can shorten and a platform
// that draws at once does not have. So the bench sets that timer to 0 in its
// own process before QGuiApplication, and the round measured so at the speed
// of play ("active_audio_round_ms") is the gated figure, checked against
// p99 <= 4 ms. The same list at the speed of play is then measured again in a
// child process with the platform's default timer
// ("active_audio_default_timer_*"), printed beside it; the SFX
// manager's figures come from that child too, with the timer as the platform
// has it.
// SFX manager: 200 sources and 1,000 instances, window creation to its first
// frame (20 pairs; the first creation, which compiles the documents, apart),
// then a play-button click to the repainted frame with 10 instances playing.
#include "sfx_host_models.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <time.h>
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

// Runs the event loop until `done` or the time-out, sleeping until an event
// arrives; `quit` is the signal that may make `done` true.
template <typename Sender, typename Signal>
void waitFor(const std::function<bool()>& done, int timeoutMs, Sender* sender, Signal quit)
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(sender, quit, &loop, [&] {
        if (done())
            loop.quit();
    });
    timeout.start(timeoutMs);
    if (!done())
        loop.exec();
}

void sleepUntil(const QElapsedTimer& clock, qint64 ms)
{
    if (clock.elapsed() >= ms)
        return;
    QEventLoop loop;
    QTimer::singleShot(int(ms - clock.elapsed()), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Time from `act` to the window's next frameSwapped, in milliseconds, taken
// when the frame is swapped; a negative value when no frame came within a
// second.
double toNextFrame(QQuickWindow* window, const std::function<void()>& act)
{
    double swappedAt = -1;
    QElapsedTimer timer;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (swappedAt < 0)
            swappedAt = timer.nsecsElapsed() / 1e6;
    }, Qt::DirectConnection);
    timer.start();
    act();
    waitFor([&] { return swappedAt >= 0; }, 1000, window, &QQuickWindow::frameSwapped);
    QObject::disconnect(connection);
    return swappedAt;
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

// When a window's frame starts and when it is swapped, on the round's clock.
// A frame starts at the platform's UpdateRequest, which the render loop answers
// with polish, sync, render and swap. The offscreen platform sends it on a
// timer after the frame was requested (5 ms, or QT_QPA_UPDATE_IDLE_TIME), so
// the time before it is waiting, not work.
class FrameTimes : public QObject {
public:
    explicit FrameTimes(QQuickWindow* window)
    {
        window->installEventFilter(this);
        connect(window, &QQuickWindow::frameSwapped, this, [this] {
            if (clock_ && swappedAt < 0)
                swappedAt = clock_->nsecsElapsed() / 1e6;
        }, Qt::DirectConnection);
    }

    void arm(const QElapsedTimer* clock)
    {
        clock_ = clock;
        startedAt = swappedAt = -1;
    }
    double startedAt = -1, swappedAt = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest && clock_ && startedAt < 0)
            startedAt = clock_->nsecsElapsed() / 1e6;
        return false;
    }

private:
    const QElapsedTimer* clock_ = nullptr;
};

// CPU time in nanoseconds of the calling (GUI) thread and of Qt Quick's
// render threads, if any.
class GuiAndRenderCpu {
public:
    GuiAndRenderCpu()
    {
        for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm("/proc/self/task/" + task + "/comm");
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().contains("QSGRender"))
                renderTasks_ << task;
        }
    }
    qint64 now() const
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        qint64 ns = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        for (const QString& task : renderTasks_) {
            QFile stat("/proc/self/task/" + task + "/schedstat");
            if (stat.open(QIODevice::ReadOnly))
                ns += stat.readAll().split(' ').value(0).toLongLong();
        }
        return ns;
    }
    int renderThreads() const { return int(renderTasks_.size()); }

private:
    QStringList renderTasks_;
};

// How the host moves every row's "progress". All sounds are 120 s long.
enum class HostLaw {
    // The speed of play: each tick moves every sound on by 1/30 s. Row i
    // started a whole number of seconds before row 0 (3.75 i, rounded), so the
    // bars lie at every width, and every row's second turns in the same tick:
    // 1 round in 30 shows a new second in all 32 time lines at once, the most
    // a host playing sounds asks of one round. A sound that ends starts again,
    // as a loop does.
    Play,
    // Every row at the same progress, running through the 120 s in 10 s:
    // 4 rounds in 10 show a new second in all 32 time lines.
    Stress,
};

const double kSoundSeconds = 120;

double progressAt(HostLaw law, int tick, int row)
{
    if (law == HostLaw::Stress)
        return ((tick + 1) % 300) / 300.0;
    const double startedBefore = std::round(row * 3.75);
    return std::fmod((tick + 1) / 30.0 + startedBefore, kSoundSeconds) / kSoundSeconds;
}

// One side of the active-audio comparison: a window on its own model, and
// every update round's figures.
struct ActiveAudioSide {
    explicit ActiveAudioSide(const char* document) : qml(document) {}

    const char* qml;
    ActiveAudioModel model;
    QQuickWindow* window = nullptr;
    std::unique_ptr<FrameTimes> frameTimes;
    std::vector<double> rounds, work, writes, frames, cpuMs;
    std::vector<double> roundsWithNewSecond, roundsBarsOnly;
    double cpuSeconds = 0;
    int missed = 0;

    void open(QQmlEngine& engine, const QList<QVariantMap>& rows)
    {
        model.setRows(rows);
        window = create(engine, qml);
        window->setProperty("model", QVariant::fromValue<QObject*>(&model));
        frameTimes = std::make_unique<FrameTimes>(window);
        if (!QTest::qWaitForWindowExposed(window)) {
            std::fprintf(stderr, "window not exposed\n");
            std::exit(1);
        }
    }

    // The host writes every row's "progress", then the round waits for the
    // frame that shows it.
    void updateRound(HostLaw law, int tick, bool newSecond, const GuiAndRenderCpu& cpu)
    {
        const qint64 cpuBefore = cpu.now();
        QElapsedTimer clock;
        clock.start();
        frameTimes->arm(&clock);
        for (int row = 0; row < model.rowCount(); ++row)
            model.setValue(row, "progress", progressAt(law, tick, row));
        const double updatedAt = clock.nsecsElapsed() / 1e6;
        waitFor([&] { return frameTimes->swappedAt >= 0; }, 1000, window, &QQuickWindow::frameSwapped);
        const double cpuRound = (cpu.now() - cpuBefore) / 1e6;
        const double startedAt = std::max(updatedAt, frameTimes->startedAt), swappedAt = frameTimes->swappedAt;
        frameTimes->arm(nullptr);
        if (swappedAt < 0) {
            ++missed;
            return;
        }
        rounds.push_back(swappedAt);
        (newSecond ? roundsWithNewSecond : roundsBarsOnly).push_back(swappedAt);
        writes.push_back(updatedAt);
        frames.push_back(swappedAt - startedAt);
        work.push_back(updatedAt + swappedAt - startedAt);
        cpuMs.push_back(cpuRound);
        cpuSeconds += cpuRound / 1000;
    }
};

Stats printSeries(const QByteArray& what, const std::vector<double>& ours, const std::vector<double>& reference)
{
    const Stats o = statsOf(ours), r = statsOf(reference);
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(ours.size(), reference.size()); ++i) {
        if (reference[i] > 0)
            ratios.push_back(ours[i] / reference[i]);
    }
    const Stats q = statsOf(ratios);
    std::printf("%s ours median %.2f p95 %.2f p99 %.2f max %.2f | reference median %.2f p95 %.2f p99 %.2f max %.2f | "
                "ratio per pair median %.2f p95 %.2f | p99 ratio %.2f\n",
                what.constData(), o.median, o.p95, o.p99, o.max, r.median, r.p95, r.p99, r.max, q.median, q.p95,
                r.p99 > 0 ? o.p99 / r.p99 : 0);
    return o;
}

// Both windows are open together; each 30 Hz tick runs one update round on
// each, the order swapped every tick, so load and frequency changes hit both
// sides alike and every tick gives a pair.
// `prefix` names the printed series; only the run at the speed of play with the
// frame-start timer at 0 is checked against the targets.
void activeAudioList(QQmlEngine& engine, int seconds, HostLaw law, const QByteArray& prefix, bool gated)
{
    QList<QVariantMap> rows;
    for (int i = 0; i < 32; ++i)
        rows << QVariantMap{{"id", i}, {"name", QString("Sound %1").arg(i)}, {"progress", progressAt(law, -1, i)},
                            {"duration", kSoundSeconds}, {"isPlaying", true}, {"isPinned", i % 4 == 0}};
    ActiveAudioSide ours{kActiveList}, reference{kPlainList};
    ours.open(engine, rows);
    reference.open(engine, rows);
    QTest::qWait(200);

    const GuiAndRenderCpu cpu;
    const double loadBefore = loadAverage();
    const double processCpuBefore = guiAndRenderCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    const int ticks = seconds * 30;
    // Every row's second turns in the same tick, so row 0 tells.
    double shownSecond = std::floor(progressAt(law, -1, 0) * kSoundSeconds);
    for (int tick = 0; tick < ticks; ++tick) {
        const double second = std::floor(progressAt(law, tick, 0) * kSoundSeconds);
        const bool newSecond = second != shownSecond;
        shownSecond = second;
        ActiveAudioSide* first = tick % 2 ? &reference : &ours;
        ActiveAudioSide* other = tick % 2 ? &ours : &reference;
        first->updateRound(law, tick, newSecond, cpu);
        other->updateRound(law, tick, newSecond, cpu);
        sleepUntil(wall, qint64(tick + 1) * 1000 / 30);
    }
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    const double processCpu = guiAndRenderCpuSeconds() - processCpuBefore;

    const double loadAfter = loadAverage();
    std::printf("%s_rounds %zu (ours, %d without a frame) %zu (reference, %d without a frame), %s, "
                "%d render threads, frame-start timer %s, load average %.2f -> %.2f\n",
                prefix.constData(), ours.rounds.size(), ours.missed, reference.rounds.size(), reference.missed,
                law == HostLaw::Play ? "sounds at the speed of play" : "stress law, 12 times the speed of play",
                cpu.renderThreads(),
                qEnvironmentVariableIsSet("QT_QPA_UPDATE_IDLE_TIME")
                    ? qgetenv("QT_QPA_UPDATE_IDLE_TIME").append(" ms").constData()
                    : "the platform's default",
                loadBefore, loadAfter);
    // The round: the first dataChanged to the next frameSwapped, waiting
    // for the platform's update timer included.
    const Stats round = printSeries(prefix + "_round_ms", ours.rounds, reference.rounds);
    // The same, apart for the rounds that show a new second in every row's
    // time line and those that move only the bars.
    printSeries(prefix + "_round_ms_new_second", ours.roundsWithNewSecond, reference.roundsWithNewSecond);
    printSeries(prefix + "_round_ms_bars_only", ours.roundsBarsOnly, reference.roundsBarsOnly);
    // The round's own work: the host's writes with every binding they wake,
    // then the frame from its UpdateRequest to frameSwapped.
    printSeries(prefix + "_round_work_ms", ours.work, reference.work);
    // GUI and render threads' CPU time from the first write to frameSwapped.
    printSeries(prefix + "_round_cpu_ms", ours.cpuMs, reference.cpuMs);
    // Its two parts: the writes (dataChanged with the bindings it wakes) and
    // the frame.
    printSeries(prefix + "_round_writes_ms", ours.writes, reference.writes);
    printSeries(prefix + "_round_frame_ms", ours.frames, reference.frames);
    const double cpuPercent = ours.cpuSeconds / wallSeconds * 100;
    std::printf("%s_gui_render_cpu_percent ours %.1f reference %.1f | both windows with the bench's own "
                "loop %.1f (/proc/self/task, %.1f s)\n",
                prefix.constData(), cpuPercent, reference.cpuSeconds / wallSeconds * 100,
                processCpu / wallSeconds * 100, wallSeconds);
    if (gated) {
        std::printf("active_audio_target round p99 <= 4 ms: %s (ours %.2f ms, load average %.2f -> %.2f)\n",
                    round.p99 <= 4 ? "met" : "not met", round.p99, loadBefore, loadAfter);
        std::printf("active_audio_target GUI and render threads < 10 %% of a core: %s (ours %.1f %%)\n",
                    cpuPercent < 10 ? "met" : "not met", cpuPercent);
    }
    delete ours.window;
    delete reference.window;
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
        waitFor([&] { return swapped; }, 5000, window, &QQuickWindow::frameSwapped);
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
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "window not exposed\n");
        std::exit(1);
    }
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

// The run with the platform's default frame-start timer, as a child process:
// the platform reads the timer once per process.
const char* const kDefaultTimerRun = "--default-frame-start-timer";

int runWithTheDefaultTimer(int seconds)
{
    std::fflush(stdout);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_UPDATE_IDLE_TIME");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {kDefaultTimerRun, "--seconds", QString::number(seconds)});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit) {
        std::fprintf(stderr, "the run with the default frame-start timer failed\n");
        return 1;
    }
    return child.exitCode();
}

}  // namespace

int main(int argc, char** argv)
{
    int seconds = 30;
    bool defaultTimer = false;
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--seconds" && i + 1 < argc)
            seconds = std::max(2, QByteArray(argv[i + 1]).toInt());
        defaultTimer |= QByteArray(argv[i]) == kDefaultTimerRun;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!defaultTimer)
        qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    QQuickStyle::setStyle("Basic");
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    if (!defaultTimer) {
        activeAudioList(engine, seconds, HostLaw::Play, "active_audio", true);
        activeAudioList(engine, seconds, HostLaw::Stress, "active_audio_stress", false);
        return runWithTheDefaultTimer(seconds);
    }
    activeAudioList(engine, seconds, HostLaw::Play, "active_audio_default_timer", false);
    sfxManager(engine);
    return 0;
}
