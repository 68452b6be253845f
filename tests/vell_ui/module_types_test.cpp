// Every type of the module compiles from its resource path and comes up in a
// real engine without a single warning, hosted the way the windows host it.
#include "qml_harness.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

using namespace vell_ui_test;

namespace {

// Decides how the test brings a type up. A Window type is created from its own document and must
// itself be a QQuickWindow, while an Item type is placed by name inside a small window that the
// test writes around it.
enum class Host { Window, Item };

struct ModuleType {
    // Serves twice: with its folder it forms the resource address, and without the folder it is
    // the QML type name written into the host window.
    const char* path;  // below qml/, without ".qml"
    Host host;
};

// GoogleTest finds this operator through the parameter's namespace and prints the path in failure
// output, instead of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const ModuleType& type) { return out << type.path; }

// Each row becomes a test of its own. The host follows the root object of the document and not the
// type's name: AboutWindow is hosted as an Item. A Window row whose root is no QQuickWindow fails
// at the cast in the test.
const ModuleType kTypes[] = {
    {"AboutWindow", Host::Item},
    {"AcknowledgementsWindow", Host::Window},
    {"BarAndBeatPanel", Host::Item},
    {"BasicBevel", Host::Item},
    {"BubbleButton", Host::Item},
    {"BubbleButtonBar", Host::Item},
    {"CustomBevel", Host::Item},
    {"CustomCheckbox", Host::Item},
    {"CustomComboBox", Host::Item},
    {"CustomContextMenu", Host::Item},
    {"CustomScrollBar", Host::Item},
    {"CustomSpinBox", Host::Item},
    {"CustomTabBar", Host::Item},
    {"CustomTabButton", Host::Item},
    {"CustomTextInput", Host::Item},
    {"CustomTwoColumnListView", Host::Item},
    {"EditTool", Host::Window},
    {"EventIdLabel", Host::Item},
    {"FlatButton", Host::Item},
    {"FlatDialogWindow", Host::Window},
    {"FlatInputWindow", Host::Window},
    {"FlatProgressBar", Host::Item},
    {"FocusHighlight", Host::Item},
    {"GraphicButton", Host::Item},
    {"HeaderLabelDrag", Host::Item},
    {"MessageBox", Host::Item},
    {"ModeTabButton", Host::Item},
    {"RecessedBevel", Host::Item},
    {"RecessedSpinBox", Host::Item},
    {"RecessedTextInput", Host::Item},
    {"SfxManagerTool", Host::Window},
    {"SfxPlayButton", Host::Item},
    {"StandaloneSfxTool", Host::Window},
    {"StandardEditButtons", Host::Item},
    {"TabButton", Host::Item},
    {"VellCustomDial", Host::Item},
    {"VellCustomMenu", Host::Item},
    {"VellCustomMenuSeparator", Host::Item},
    {"VellCustomSlider", Host::Item},
    {"VellCustomVolumeSlider", Host::Item},
    {"VellMenuItem", Host::Item},
    {"VellTheme", Host::Item},
    {"VellToolTip", Host::Item},
    {"VolumeIndicatorSegmented", Host::Item},
    {"WaitIndicator", Host::Item},
    {"atoms/ActiveAudioDelegate", Host::Item},
    {"molecules/ActiveAudioList", Host::Item},
    {"molecules/DirectoryInputControl", Host::Item},
    {"molecules/FileDisplay", Host::Item},
    {"molecules/FileInputControl", Host::Item},
    {"molecules/PackageControl", Host::Item},
    {"molecules/RecessedTextArea", Host::Item},
    {"molecules/TextInputControl", Host::Item},
    {"organisms/SfxPropertyTool", Host::Window},
};

class ModuleTypeLoads : public ::testing::TestWithParam<ModuleType> {};

// Cuts off the folder, since the host document reaches a type through the module import by its
// bare name. For "atoms/ActiveAudioDelegate" the slash is at 5 and the name starts at 6. Without a
// slash lastIndexOf gives -1, so mid(0) returns the whole path.
QString typeName(const char* path)
{
    const QString full = QString::fromLatin1(path);
    return full.mid(full.lastIndexOf(QLatin1Char('/')) + 1);
}

TEST_P(ModuleTypeLoads, fromItsResourcePathAndInAHostWithoutWarnings)
{
    const ModuleType& type = GetParam();
    QmlHarness harness;

    // Compiling the document by itself first makes a broken type fail with its own errors, before
    // a host document is involved.
    QQmlComponent component(&harness.engine(), documentUrl(QString::fromLatin1(type.path)),
                            QQmlComponent::PreferSynchronous);
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();

    QObject* subject = nullptr;
    if (type.host == Host::Window) {
        subject = harness.createFromUrl(documentUrl(QString::fromLatin1(type.path)));
        ASSERT_NE(subject, nullptr);
        auto* window = qobject_cast<QQuickWindow*>(subject);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(harness.showAndActivate(window));
    } else {
        // The type sits below a Rectangle that fills the window, with a VellTheme under the id
        // theme in the same document. The objectName is what the lookup after showing goes by.
        const QByteArray qml = "import QtQuick\n"
                               "import QtQuick.Window\n"
                               "import com.brindlewick.vell_ui\n"
                               "Window {\n"
                               "  width: 400; height: 300\n"
                               "  VellTheme { id: theme }\n"
                               "  Rectangle {\n"
                               "    anchors.fill: parent\n"
                               "    color: theme.default_bg_color\n"
                               "    " + typeName(type.path).toLatin1() + " { objectName: \"subject\" }\n"
                               "  }\n"
                               "}\n";
        QObject* root = harness.createFromData(qml);
        ASSERT_NE(root, nullptr);
        auto* window = qobject_cast<QQuickWindow*>(root);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(harness.showAndActivate(window));
        subject = harness.child(root, "subject");
        ASSERT_NE(subject, nullptr);
    }
    // Let bindings, layouts and first frames run.
    QCoreApplication::processEvents();
    // The harness is new for each parameter and collects from its construction on, so the list
    // covers compiling, creating and showing this one type.
    EXPECT_TRUE(harness.warnings().isEmpty()) << harness.warnings().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryToolkitType, ModuleTypeLoads, ::testing::ValuesIn(kTypes),
                         [](const ::testing::TestParamInfo<ModuleType>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "atoms/ActiveAudioDelegate" becomes
                             // "atoms_ActiveAudioDelegate".
                             QString name = QString::fromLatin1(info.param.path);
                             name.replace(QLatin1Char('/'), QLatin1Char('_'));
                             return name.toStdString();
                         });

}  // namespace
