import QtQuick

// Draws its source in one colour, keeping the source's alpha: a colour with
// alpha below 1 lets that much of the source's own colour through. Beside the
// item (source: the item, usually hidden) or as a layer's effect.
Item {
    id: root

    property var source
    property color color: "transparent"

    EffectInput {
        id: input
        input: root.source
        smooth: !root.source || !!root.source.smooth
    }

    ShaderEffect {
        anchors.fill: parent
        property var source: input.texture
        property color color: root.color
        fragmentShader: Qt.resolvedUrl("shaders/tint_overlay.frag.qsb")
    }
}
