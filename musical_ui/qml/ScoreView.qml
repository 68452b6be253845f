import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import com.brindlewick.vell_ui

// The show's printed score, one page or two facing pages. The page on show
// follows the player: the buttons only ask for a page through pageChanged().
// A page that cannot be shown leaves its box empty and says why there.
Item {
    id: root

    property var imageListModel: null
    // Per page, why it cannot be shown ("" when it can); and what the operator is told
    // of the score as a whole. Both are plain text from the score file's names.
    property var pageFaults: []
    property string scoreMessage: ""
    property int currentIndex: 0
    property bool twoUpMode: false
    property var imageList: imageListModel
    property string currentImage1: ""
    property string currentImage2: ""
    property real baseWidth: pageArea.width / (twoUpMode ? 2 : 1)
    property real baseHeight: pageArea.height
    // The size a page is decoded to: twice its box (sharp up to a zoom of 2), in steps of
    // 512 px so that small changes of the window do not read every page again, at most
    // 4096 px a side. A page is decoded to the size it is shown at, not its scan's.
    readonly property size pageRequestSize: Qt.size(requestSide(baseWidth), requestSide(baseHeight))
    function requestSide(side) {
        return Math.min(4096, Math.max(512, Math.ceil(side * 2 * Screen.devicePixelRatio / 512) * 512))
    }

    signal pageChanged(int value)

    VellTheme { id: theme }

    component PageFaultText: Text {
        anchors.fill: parent
        anchors.margins: 20
        visible: text !== ""
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    function listLength() { return imageList ? imageList.length : 0 }
    // Printed facing pages: page 1 stands alone on the right, then 2 and 3, ...
    // Computed from currentIndex on every use, so handlers never see a stale pair.
    function leftIndexOf(index) {
        if (!twoUpMode)
            return index
        return (index % 2 === 1 || index % 2 === -1) ? index : index - 1
    }
    function rightIndexOf(index) {
        return index % 2 === 0 ? index : index + 1
    }

    function urlAt(index) {
        if (!imageList || index < 0 || index >= imageList.length)
            return ""
        return imageList[index]
    }
    function isPage(index) { return index >= 0 && index < listLength() }
    // What a page box shows in place of its page: the listed fault, else a page that
    // failed to decode.
    function faultText(index, failed) {
        if (!isPage(index))
            return ""
        if (pageFaults && index < pageFaults.length && pageFaults[index])
            return pageFaults[index]
        return failed ? "Page " + (index + 1) + " cannot be shown: its image does not decode." : ""
    }

    function updateImages() {
        var index = leftIndexOf(currentIndex)
        var inside = imageList && imageList.length > 0 && index >= 0 && index < imageList.length
        var candidate = (imageList && imageList.length > 0) ? urlAt(index) : ""
        if (twoUpMode && index < 0)
            leftShown.source = ""
        if (inside || !imageList || imageList.length === 0) {
            leftShown.source = candidate
            leftNext.source = candidate
        }
    }

    // Swaps a page box to a new page without flicker: the hidden image loads
    // first and the shown one takes its source once it is ready.
    function loadInto(shown, next, url, index) {
        // A page of the list without an image: the previous page must not stay in view.
        if (url === "" && isPage(index))
            shown.source = ""
        next.source = ""
        next.source = url
        Qt.callLater(function() {
            if (next.status === Image.Ready) {
                shown.source = next.source
                next.visible = false
            } else {
                next.visible = true
            }
        })
    }

    // A page turned to while another tab shows is read when the score shows: a song
    // change would read pages no one sees and draw frames for them.
    property bool pageOwed: false
    onCurrentIndexChanged: {
        if (!visible) {
            pageOwed = true
            return
        }
        turnPage()
    }
    onVisibleChanged: {
        if (visible && pageOwed) {
            pageOwed = false
            turnPage()
        }
        readAhead()
    }
    // The right box is read only while it shows: in single-page mode a turn costs one page.
    function turnPage() {
        var leftUrl = urlAt(leftIndexOf(currentIndex))
        if (twoUpMode && leftIndexOf(currentIndex) < 0)
            leftShown.source = ""
        loadInto(leftShown, leftNext, leftUrl, leftIndexOf(currentIndex))
        var rightUrl = twoUpMode ? urlAt(rightIndexOf(currentIndex)) : ""
        // A page still being read ahead for the page left behind gives way to the ones
        // turned to (the boxes asked for them first, so one that is among them goes on).
        for (var ahead of [aheadLeft, aheadRight]) {
            var url = ahead.source.toString()
            if (ahead.status === Image.Loading && url !== leftUrl && url !== rightUrl)
                ahead.source = ""
        }

        if (!twoUpMode)
            return
        if (rightIndexOf(currentIndex) === listLength())
            rightShown.source = ""
        else if (rightIndexOf(currentIndex) === listLength() - 1)
            rightShown.source = rightUrl
        loadInto(rightShown, rightNext, rightUrl, rightIndexOf(currentIndex))
    }
    onTwoUpModeChanged: {
        updateImages()
        var rightUrl = twoUpMode ? urlAt(rightIndexOf(currentIndex)) : ""
        rightShown.source = rightUrl
        rightNext.source = rightUrl
        readAhead()
    }
    onImageListChanged: {
        if (imageList && imageList.length > 0 && leftShown.source.toString() === "") {
            leftShown.source = urlAt(leftIndexOf(currentIndex))
            leftNext.source = urlAt(leftIndexOf(currentIndex))
        }
        if (twoUpMode && rightShown.source.toString() === "" && rightIndexOf(currentIndex) < listLength()) {
            rightShown.source = urlAt(rightIndexOf(currentIndex))
            rightNext.source = urlAt(rightIndexOf(currentIndex))
        }
    }
    Component.onCompleted: {
        leftShown.source = urlAt(leftIndexOf(currentIndex))
        rightShown.source = twoUpMode && rightIndexOf(currentIndex) < listLength() ? urlAt(rightIndexOf(currentIndex)) : ""
    }

    // Once the pages turned to show, the next page (or spread) is read ahead, so that a
    // turn forward finds it decoded; never before, so that it never delays them.
    function boxShows(shown, index) {
        return !isPage(index) || (shown.status === Image.Ready && shown.source.toString() === urlAt(index))
    }
    function readAhead() {
        var left = leftIndexOf(currentIndex)
        var right = rightIndexOf(currentIndex)
        if (!visible || !boxShows(leftShown, left) || (twoUpMode && !boxShows(rightShown, right)))
            return
        var next = twoUpMode ? right + 1 : left + 1
        aheadLeft.source = urlAt(next)
        aheadRight.source = twoUpMode ? urlAt(next + 1) : ""
    }
    // Asked as the boxes ask (the same size and fill), so that a box finds the page read
    // ahead in the engine's cache.
    Image {
        id: aheadLeft
        objectName: "readAheadPage"
        visible: false
        fillMode: Image.PreserveAspectFit
        sourceSize: root.pageRequestSize
        asynchronous: true
        cache: true
    }
    Image {
        id: aheadRight
        visible: false
        fillMode: Image.PreserveAspectFit
        sourceSize: root.pageRequestSize
        asynchronous: true
        cache: true
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 5
        color: theme.default_bg_color

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 5
            spacing: 12

            Flickable {
                id: pageArea
                objectName: "pageArea"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                property real zoom: zoomSlider.value
                property real previousZoom: 1.0
                readonly property real boxWidth: root.baseWidth * zoom
                readonly property real paintedShare: (leftShown.status === Image.Ready && leftShown.width > 0
                                                      && leftShown.paintedWidth > 0)
                                                     ? leftShown.paintedWidth / leftShown.width : 1
                readonly property real trim: root.twoUpMode ? (1 - paintedShare) * boxWidth
                                                            : (1 - paintedShare) * boxWidth / 2
                function trimmedWidth(z) {
                    var p = root.baseWidth * z
                    var t = root.twoUpMode ? (1 - paintedShare) * p : (1 - paintedShare) * p / 2
                    return p * (root.twoUpMode ? 2 : 1) + (root.twoUpMode ? 5 : 0) - 2 * t
                }

                contentWidth: Math.max(trimmedWidth(zoom), width)
                contentHeight: height * zoom

                onZoomChanged: {
                    var w = width
                    var m = (contentX + w / 2) / Math.max(1, trimmedWidth(previousZoom))
                    var t1 = trimmedWidth(zoom)
                    var x = m * t1 - w / 2
                    if (t1 <= w)
                        x = 0
                    else
                        x = Math.min(Math.max(x, 0), t1 - w)
                    contentX = x
                    previousZoom = zoom
                }

                Row {
                    id: pageRow
                    x: Math.max(0, (pageArea.width - pageArea.trimmedWidth(pageArea.zoom)) / 2) - pageArea.trim
                    spacing: 5

                    Item {
                        id: leftBox
                        width: pageArea.boxWidth
                        height: pageArea.height * pageArea.zoom
                        Image {
                            id: leftShown
                            objectName: "leftPage"
                            anchors.fill: parent
                            fillMode: Image.PreserveAspectFit
                            horizontalAlignment: root.twoUpMode ? Image.AlignRight : Image.AlignHCenter
                            sourceSize: root.pageRequestSize
                            asynchronous: true
                            cache: true
                            smooth: true
                            mipmap: true
                            // A page that comes out of the engine's cache is ready at once,
                            // with no change of status.
                            onSourceChanged: Qt.callLater(root.readAhead)
                            onStatusChanged: if (status === Image.Ready) root.readAhead()
                        }
                        Image {
                            id: leftNext
                            anchors.fill: parent
                            visible: false
                            fillMode: Image.PreserveAspectFit
                            horizontalAlignment: leftShown.horizontalAlignment
                            sourceSize: root.pageRequestSize
                            asynchronous: true
                            cache: true
                            smooth: true
                            mipmap: true
                            onStatusChanged: if (status === Image.Ready) {
                                leftShown.source = source
                                visible = false
                            } else if (status === Image.Error) {
                                leftShown.source = ""
                            }
                        }
                        PageFaultText {
                            objectName: "leftPageFault"
                            text: root.faultText(root.leftIndexOf(root.currentIndex),
                                                 leftShown.status === Image.Error || leftNext.status === Image.Error)
                        }
                    }
                    Item {
                        id: rightBox
                        visible: root.twoUpMode
                        width: pageArea.boxWidth
                        height: pageArea.height * pageArea.zoom
                        Image {
                            id: rightShown
                            objectName: "rightPage"
                            anchors.fill: parent
                            fillMode: Image.PreserveAspectFit
                            horizontalAlignment: Image.AlignLeft
                            sourceSize: root.pageRequestSize
                            asynchronous: true
                            cache: true
                            smooth: true
                            mipmap: true
                            // A page that comes out of the engine's cache is ready at once,
                            // with no change of status.
                            onSourceChanged: Qt.callLater(root.readAhead)
                            onStatusChanged: if (status === Image.Ready) root.readAhead()
                        }
                        Image {
                            id: rightNext
                            anchors.fill: parent
                            visible: false
                            fillMode: Image.PreserveAspectFit
                            horizontalAlignment: Image.AlignLeft
                            sourceSize: root.pageRequestSize
                            asynchronous: true
                            cache: true
                            smooth: true
                            mipmap: true
                            onStatusChanged: if (status === Image.Ready) {
                                rightShown.source = source
                                visible = false
                            } else if (status === Image.Error) {
                                rightShown.source = ""
                            }
                        }
                        PageFaultText {
                            objectName: "rightPageFault"
                            text: root.faultText(root.rightIndexOf(root.currentIndex),
                                                 rightShown.status === Image.Error || rightNext.status === Image.Error)
                        }
                    }
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 10
                FlatButton {
                    objectName: "previousPageButton"
                    text: "Previous"
                    onClicked: {
                        var step = root.twoUpMode ? 2 : 1
                        root.pageChanged(Math.max(0, root.currentIndex - step) + 1)
                    }
                }
                FlatButton {
                    objectName: "nextPageButton"
                    text: "Next"
                    onClicked: {
                        if (!root.imageList)
                            return
                        var step = root.twoUpMode ? 2 : 1
                        root.pageChanged(Math.min(root.imageList.length - 1, root.currentIndex + step) + 1)
                    }
                }
                FlatButton {
                    objectName: "pageModeButton"
                    text: root.twoUpMode ? "Single Page" : "Double Page"
                    onClicked: root.twoUpMode = !root.twoUpMode
                }
                VellCustomSlider {
                    id: zoomSlider
                    objectName: "zoomSlider"
                    from: 1.0
                    to: 3.0
                    value: 1.0
                    stepSize: 0.01
                    zeroMark: 1
                    snapTolerance: 0
                }
            }

            Text {
                objectName: "pageText"
                Layout.alignment: Qt.AlignHCenter
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                text: root.imageList ? ("Page " + (root.currentIndex + 1) + " of " + root.imageList.length)
                                     : "No Score"
            }

            Text {
                objectName: "scoreMessage"
                Layout.fillWidth: true
                visible: text !== ""
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: root.scoreMessage
            }
        }
    }
}
