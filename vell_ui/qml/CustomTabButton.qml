import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The tab of a CustomTabBar: a one-colour icon beside a label, a tool tip and
// an optional hover effect. Its width is measured in the regular font, so it
// does not change when the tab turns bold.
Basic.TabButton {
    id: control

    VellTheme { id: theme }

    property url source
    property real iconScale: 1.0
    property bool showHoverEffect: false
    property color selectedColor: "transparent"
    property color hoverColor: "dimgray"
    property alias toolTip: tip
    readonly property bool isSelected: Basic.TabBar.tabBar !== null && Basic.TabBar.tabBar.currentIndex === Basic.TabBar.index

    text: qsTr("Tab")
    font.bold: isSelected
    width: Math.floor(contentItem.implicitWidth * 1.3)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    TextMetrics {
        id: regularWidth
        font: theme.default_font
        text: control.text
    }

    contentItem: Item {
        implicitHeight: Math.floor(label.implicitHeight * 1.5)
        implicitWidth: Math.floor(icon.width + 1.2 * regularWidth.advanceWidth)

        RowLayout {
            anchors.fill: parent

            Item { Layout.fillWidth: true }
            Image {
                id: icon
                objectName: "tabIcon"
                Layout.alignment: Qt.AlignVCenter
                source: control.source
                sourceSize.height: label.implicitHeight * 0.8 * control.iconScale
                layer.enabled: true
                layer.smooth: true
                layer.effect: TintOverlay {
                    color: icon.overlayColor
                }
                // The icon is drawn as a one-colour silhouette in this colour.
                readonly property color overlayColor: !control.enabled ? "dimgray" : (control.isSelected ? "white" : "gray")
            }
            Text {
                id: label
                objectName: "tabLabel"
                text: control.text
                font: control.font
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: control.isSelected ? theme.tab_selected_text_color : theme.default_text_header_color
            }
            Item { Layout.fillWidth: true }
        }
    }

    background: Rectangle {
        objectName: "tabBackground"
        color: (control.hovered && control.showHoverEffect) ? theme.default_bg_hover_color
                                                           : (control.isSelected ? theme.default_bg_color
                                                                                 : theme.default_bg_unselected_color)

        Rectangle {
            objectName: "tabTopStrip"
            width: parent.width
            height: 3
            visible: control.isSelected || control.hovered
            color: {
                if (control.showHoverEffect && control.hovered && control.isSelected)
                    return "white"
                if (control.isSelected)
                    return control.selectedColor
                if (control.showHoverEffect && control.hovered)
                    return control.hoverColor
                return "transparent"
            }
        }
        Rectangle {
            anchors.bottom: bottomLight.top
            width: parent.width
            height: 1
            color: theme.bevel_dark_color
            visible: !control.isSelected
        }
        Rectangle {
            id: bottomLight
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: theme.bevel_light_color
            visible: !control.isSelected
        }
        BasicBevel {
            hide_bottom: true
        }
    }

    VellToolTip {
        id: tip
        text: ""
        delay: 500
        visible: control.hovered && text !== ""
    }
}
