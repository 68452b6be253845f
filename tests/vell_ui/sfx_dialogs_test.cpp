// The sound-effect instance dialog and the custom audio dialog, created
// through a controller from their resource URLs and confirmed, cancelled and
// closed as an operator does.
#include "qml_controller.h"
#include "qml_harness.h"
#include "sfx_host_models.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

using namespace vell_ui_test;

namespace {

// Parameter types shared by createRequest and changeRequest. InstanceTool appends them to
// SIGNAL(createRequest) and the like, so the joined text must be a normalized signature: no
// spaces, and the eleven types in the order of the SignalLog slots.
const char* const kInstanceRequest = "(QString,QString,int,QString,int,double,double,int,int,int,int)";

// Fixture for one dialog window. A test opens the document, may set properties while the window is
// still hidden, then calls show. The harness and the log are declared before the controller, so
// they are destroyed after it and the engine outlives the controller that uses it.
class SfxDialog : public ::testing::Test {
protected:
    void open(const char* document)
    {
        controller = std::make_unique<vell::qt::QmlController>(&harness.engine(), documentUrl(document), nullptr, true);
        window = qobject_cast<QQuickWindow*>(controller->GetQmlObject());
        ASSERT_NE(window, nullptr) << document;
        // The two closing signals are logged for every dialog, because their presence and order
        // tell an OK, a Cancel and the close box apart.
        ASSERT_TRUE(controller->ConnectQmlSignal(SIGNAL(toolClosing()), &log, SLOT(toolClosing())));
        ASSERT_TRUE(controller->ConnectQmlSignal(SIGNAL(windowClosing()), &log, SLOT(windowClosing())));
    }
    void show()
    {
        // Showing is separate from open so that a mode such as isEdit or usesCustomAudioFile can
        // be set before the window first appears.
        ASSERT_TRUE(harness.showAndActivate(window));
        QCoreApplication::processEvents();
    }
    QQuickItem* item(const char* name) { return findItem(window->contentItem(), name); }
    // Sends real key events to the focused field, so the dialog sees typing and not a property
    // write. Each character goes through toLatin1, so the text must stay within Latin-1.
    void typeInto(const char* field, const QString& text)
    {
        QQuickItem* input = item(field);
        ASSERT_NE(input, nullptr) << field;
        QMetaObject::invokeMethod(input, "forceActiveFocus");
        for (const QChar character : text)
            QTest::keyClick(window, character.toLatin1());
    }
    // Presses the button whose text matches exactly, searching only below "editButtons". A missing
    // button is recorded as a test failure.
    void clickButton(const char* text)
    {
        QQuickItem* buttons = item("editButtons");
        ASSERT_NE(buttons, nullptr);
        for (QQuickItem* child : buttons->findChildren<QQuickItem*>()) {
            // The class is checked by name as well as the text, since a label inside a button can
            // carry the same text as the button itself.
            if (child->inherits("QQuickAbstractButton") && child->property("text").toString() == text) {
                clickItem(child);
                return;
            }
        }
        ADD_FAILURE() << "no button " << text;
    }

    QmlHarness harness;
    SignalLog log;
    std::unique_ptr<vell::qt::QmlController> controller;
    QQuickWindow* window = nullptr;
};

// Instance dialog with two effects and two output paths. The first row of each model is what an
// untouched dialog hands on: "door" and path "1".
class InstanceTool : public SfxDialog {
protected:
    void SetUp() override
    {
        open("StandaloneSfxTool");
        ASSERT_TRUE(controller->ConnectQmlSignal(QByteArray(SIGNAL(createRequest)).append(kInstanceRequest).constData(),
                                                 &log, QByteArray(SLOT(createRequest)).append(kInstanceRequest).constData()));
        ASSERT_TRUE(controller->ConnectQmlSignal(QByteArray(SIGNAL(changeRequest)).append(kInstanceRequest).constData(),
                                                 &log, QByteArray(SLOT(changeRequest)).append(kInstanceRequest).constData()));
        // The models are filled before the dialog gets them, so it never sees them empty.
        effects.setRows({{{"sfxid", "door"}, {"displayname", "Door slam"}}, {{"sfxid", "bell"}, {"displayname", "Bell"}}});
        paths.setRows({{{"path_id", "1"}, {"path_name", "Stage"}}, {{"path_id", "2"}, {"path_name", "Lobby"}}});
        window->setProperty("effectModel", QVariant::fromValue<QObject*>(&effects));
        window->setProperty("outputPathsModel", QVariant::fromValue<QObject*>(&paths));
    }
    // Confirms with OK and returns the request's arguments.
    QVariantList confirm()
    {
        // An emptied request makes a click that emits nothing show up as a wrong size instead of
        // as the arguments of the confirmation before.
        log.request.clear();
        clickButton("OK");
        return log.request;
    }

    RoleListModel effects{{"sfxid", "displayname"}};
    RoleListModel paths{{"path_id", "path_name"}};
};

TEST_F(InstanceTool, fadeTextsBecomeWholeMillisecondsReadFromTheStartOfTheText)
{
    struct Case {
        const char* text;
        int expected;
    };
    // Seconds become milliseconds by cutting off, not rounding: 0.0015 gives 1.5 and so 1, and
    // 1.005 times 1000 falls just below 1005 in binary and gives 1004. A number at the start
    // counts, as in "2s", and text without one gives 0. Results beyond int stop at its limits, so
    // 3000000 s gives 2147483647, while Infinity gives 0.
    const Case cases[] = {{"1.5", 1500}, {"0.0015", 1},  {"1.005", 1004}, {"2s", 2000},   {" 3", 3000},
                          {"", 0},       {"abc", 0},     {"-1", -1000},   {"1e3", 1000000}, {"3000000", 2147483647},
                          {"-3000000", -2147483648}, {"Infinity", 0}};
    show();
    for (const Case& c : cases) {
        window->setProperty("fadeIn", QString::fromLatin1(c.text));
        window->setProperty("fadeOut", QString::fromLatin1(c.text));
        // OK hides the window, so each pass shows it again before the next click.
        window->setProperty("visible", true);
        const QVariantList request = confirm();
        ASSERT_EQ(request.size(), 11) << c.text;
        EXPECT_EQ(request[8].toInt(), c.expected) << "fade in " << c.text;
        EXPECT_EQ(request[9].toInt(), c.expected) << "fade out " << c.text;
    }
}

TEST_F(InstanceTool, theVolumeSliderHandsOnTheGainOfItsDecibelLaw)
{
    struct Case {
        double position;
        double gain;
    };
    // The pairs fit a level of 25 * ln(position) decibels and a gain of 10^(level / 20). Position
    // 0.5 gives about -17.33 dB and so 0.1360085, 0.7866278611 gives -6 dB, and 0.04076220398
    // gives -80 dB, which is 0.0001.
    const Case cases[] = {{0.5, 0.1360085}, {0.04076220398, 0.0001}, {0.7866278611, 0.5011872}, {1.0, 1.0}};
    show();
    for (const Case& c : cases) {
        window->setProperty("volume", c.position);
        window->setProperty("visible", true);
        const QVariantList request = confirm();
        ASSERT_EQ(request.size(), 11);
        EXPECT_NEAR(request[5].toDouble(), c.gain, 1e-6) << c.position;
    }
    // The slider starts at the -80 dB position and not at 0, where the logarithm has no finite
    // value.
    EXPECT_DOUBLE_EQ(findItem(window->contentItem(), "volumeSlider")->property("from").toDouble(), 0.04076220398);
}

TEST_F(InstanceTool, aNewDialogConfirmedAsItOpensCarriesItsDefaults)
{
    show();
    EXPECT_EQ(window->title(), "Create Instance");
    const QVariantList request = confirm();
    // Element 5, the volume, is compared with itself here and checked with a tolerance below,
    // because its exact double is not written out. value(5) also copes with a list that is too
    // short.
    const QVariantList expected{"Door slam", "1", 0, "door", 0, request.value(5), 50.0, 50, 0, 0, 0};
    EXPECT_EQ(request, expected);
    EXPECT_NEAR(request.value(5).toDouble(), 0.1360085, 1e-6);
    // The request comes before the closing signal, so a host has the values before it is told that
    // the tool closes.
    EXPECT_EQ(log.entries, (QStringList{"createRequest", "toolClosing()"}));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(InstanceTool, inEditModeTheTitleAndTheRequestFollowAndLoopGivesEndlessRepeats)
{
    window->setProperty("isEdit", true);
    window->setProperty("loop", true);
    show();
    EXPECT_EQ(window->title(), "Edit Instance");
    const QVariantList request = confirm();
    ASSERT_EQ(request.size(), 11);
    // Looping travels as a repeat count of -1; without it the count is 0.
    EXPECT_EQ(request[10].toInt(), -1);
    EXPECT_EQ(log.entries, (QStringList{"changeRequest", "toolClosing()"}));
}

TEST_F(InstanceTool, theNameFollowsTheSourceUntilTheUserTypesOne)
{
    show();
    EXPECT_EQ(window->property("name").toString(), "Door slam");
    window->setProperty("effectIdIndex", 1);
    EXPECT_EQ(window->property("name").toString(), "Bell");
    // Only typing marks the name as the user's own. The index change above renamed it and left it
    // free to follow the source.
    typeInto("nameField", "X");
    EXPECT_TRUE(window->property("isNameDirty").toBool());
    // The text is read back instead of assumed, as the place where "X" lands depends on the
    // cursor.
    const QString typed = window->property("name").toString();
    window->setProperty("effectIdIndex", 0);
    EXPECT_EQ(window->property("name").toString(), typed);
}

TEST_F(InstanceTool, okAndCancelHideKeepingTheDirtyNameAndTheCloseBoxClearsIt)
{
    struct Case {
        const char* how;
        bool dirtyAfter;
        QStringList signalsSeen;
    };
    // The buttons report toolClosing alone and leave isNameDirty set. The close box reports
    // windowClosing first and resets the flag.
    const Case cases[] = {{"OK", true, {"createRequest", "toolClosing()"}},
                          {"Cancel", true, {"toolClosing()"}},
                          {"close", false, {"windowClosing()", "toolClosing()"}}};
    show();
    for (const Case& c : cases) {
        window->setProperty("isNameDirty", true);
        window->setProperty("visible", true);
        // Cleared after the window is shown, so that only signals of the closing itself are
        // compared.
        log.entries.clear();
        if (QString(c.how) == "close")
            window->close();
        else
            clickButton(c.how);
        EXPECT_FALSE(window->isVisible()) << c.how;
        EXPECT_EQ(window->property("isNameDirty").toBool(), c.dirtyAfter) << c.how;
        EXPECT_EQ(log.entries, c.signalsSeen) << c.how;
    }
}

TEST_F(InstanceTool, anUnknownOutputPathIdChoosesNone)
{
    show();
    // The argument is a path_id, not a name or a row: "2" belongs to the second row and gives
    // index 1. An id that no row has gives -1, and the dialog can still be confirmed, with an
    // empty path.
    QMetaObject::invokeMethod(window, "setOutputPathIndexFromName", Q_ARG(QVariant, "2"));
    EXPECT_EQ(window->property("outputPathIndex").toInt(), 1);
    QMetaObject::invokeMethod(window, "setOutputPathIndexFromName", Q_ARG(QVariant, "nowhere"));
    EXPECT_EQ(window->property("outputPathIndex").toInt(), -1);
    const QVariantList request = confirm();
    ASSERT_EQ(request.size(), 11);
    EXPECT_EQ(request[1].toString(), "");
    EXPECT_EQ(request[2].toInt(), -1);
}

TEST_F(InstanceTool, returnInTheNameOrAFadeFieldConfirmsAndEscapeCancels)
{
    show();
    for (const char* field : {"nameField", "fadeInField", "fadeOutField"}) {
        window->setProperty("visible", true);
        log.entries.clear();
        typeInto(field, "1");
        // The key goes to the window and from there to the field that typeInto focused, so each
        // pass tests the Return handling of that field.
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_EQ(log.entries, (QStringList{"createRequest", "toolClosing()"})) << field;
    }
    window->setProperty("visible", true);
    log.entries.clear();
    typeInto("fadeInField", "2");
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_EQ(log.entries, QStringList{"toolClosing()"});
}

// Custom audio dialog. It needs no models in its file mode and reports its result through one
// signal with seven arguments.
class CustomAudioTool : public SfxDialog {
protected:
    void SetUp() override
    {
        open("organisms/SfxPropertyTool");
        ASSERT_TRUE(controller->ConnectQmlSignal(SIGNAL(updateCustomAudioEntry(QUrl,int,double,double,int,int,bool)),
                                                 &log, SLOT(updateCustomAudioEntry(QUrl,int,double,double,int,int,bool))));
    }
};

TEST_F(CustomAudioTool, confirmedAtOnceItHandsOnItsStartValuesThenCloses)
{
    show();
    EXPECT_EQ(window->title(), "Custom Audio Parameters");
    // The start file is read from the window, so the test fixes only the folder it lies in and
    // that it is handed on unchanged.
    const QUrl start = window->property("fileUrl").toUrl();
    EXPECT_TRUE(start.toString().startsWith("qrc:/qt/qml/com/brindlewick/vell_ui/qml/")) << start.toString().toStdString();
    clickButton("OK");
    ASSERT_EQ(log.request.size(), 7);
    EXPECT_EQ(log.request[0].toUrl(), start);
    EXPECT_EQ(log.request[1].toInt(), 0);
    // The same gain that the instance dialog gives for position 0.7866278611, which is -6 dB.
    EXPECT_NEAR(log.request[2].toDouble(), 0.5011872, 1e-6);
    EXPECT_DOUBLE_EQ(log.request[3].toDouble(), 50);
    EXPECT_EQ(log.request[4].toInt(), 0);
    EXPECT_EQ(log.request[5].toInt(), 0);
    EXPECT_FALSE(log.request[6].toBool());
    // Unlike in the instance dialog, OK here also emits windowClosing, between the entry and
    // toolClosing.
    EXPECT_EQ(log.entries, (QStringList{"updateCustomAudioEntry", "windowClosing()", "toolClosing()"}));
    EXPECT_FALSE(window->isVisible());
}

TEST_F(CustomAudioTool, aChosenFileStopAndFadesTravelInTheEntry)
{
    show();
    QObject* fileInput = findItem(window->contentItem(), "fileInput");
    ASSERT_NE(fileInput, nullptr);
    const QUrl chosen = QUrl::fromLocalFile("/tmp/cue 1.wav");
    QMetaObject::invokeMethod(fileInput, "acceptFile", Q_ARG(QVariant, chosen));
    // The displayed name keeps the URL encoding, so the space reads %20, while the entry carries
    // the QUrl itself.
    EXPECT_EQ(window->property("filename").toString(), "/tmp/cue%201.wav");
    window->setProperty("commandIndex", 1);
    window->setProperty("fadeIn", "1.005");
    window->setProperty("fadeOut", "abc");
    window->setProperty("loop", true);
    clickButton("OK");
    ASSERT_EQ(log.request.size(), 7);
    EXPECT_EQ(log.request[0].toUrl(), chosen);
    EXPECT_EQ(log.request[1].toInt(), 1);
    EXPECT_EQ(log.request[4].toInt(), 1004);
    EXPECT_EQ(log.request[5].toInt(), 0);
    EXPECT_TRUE(log.request[6].toBool());
}

TEST_F(CustomAudioTool, theSoundEffectModeShowsItsChooserAndIdButStillHandsOnTheFileUrl)
{
    RoleListModel effects{{"sfxid", "displayname"}};
    effects.setRows({{{"sfxid", "door"}, {"displayname", "Door slam"}}});
    // The mode, model and event id are set while the window is hidden, so show brings it up in
    // sound-effect mode.
    window->setProperty("usesCustomAudioFile", false);
    window->setProperty("effectModel", QVariant::fromValue<QObject*>(&effects));
    window->setProperty("eventId", "Q7");
    show();
    EXPECT_TRUE(item("effectChooser")->isVisible());
    EXPECT_FALSE(item("fileInput")->isVisible());
    EXPECT_TRUE(item("eventIdLabel")->isVisible());
    EXPECT_EQ(window->property("effectId").toString(), "door");
    const QUrl start = window->property("fileUrl").toUrl();
    clickButton("OK");
    ASSERT_EQ(log.request.size(), 7);
    // The signal has no argument for an effect id, so a host must read effectId from the window;
    // the first argument remains the start file.
    EXPECT_EQ(log.request[0].toUrl(), start);
}

TEST_F(CustomAudioTool, cancelAndTheCloseBoxSendNoEntryAndReturnInAFadeFieldDoesNotConfirm)
{
    show();
    EXPECT_FALSE(item("eventIdLabel")->isVisible());
    typeInto("fadeInField", "2");
    QTest::keyClick(window, Qt::Key_Return);
    // Return does nothing in this dialog's fade field, whereas the instance dialog confirms on it.
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_TRUE(window->isVisible());

    clickButton("Cancel");
    // Cancel and the close box look the same to a host. Only the missing updateCustomAudioEntry
    // tells them from OK.
    EXPECT_EQ(log.entries, (QStringList{"windowClosing()", "toolClosing()"}));
    window->setProperty("visible", true);
    log.entries.clear();
    window->close();
    EXPECT_EQ(log.entries, (QStringList{"windowClosing()", "toolClosing()"}));
}

}  // namespace
