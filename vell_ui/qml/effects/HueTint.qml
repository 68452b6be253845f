import QtQuick

// Draws its source in one hue and saturation, keeping each pixel's lightness,
// moved towards white (lightness > 0) or black (lightness < 0) by as much as
// the lightness says (-1 to 1). Beside the item or as a layer's effect.
Item {
    id: root

    property var source
    property real hue: 0.0
    property real saturation: 1.0
    property real lightness: 0.0

    EffectInput {
        id: input
        input: root.source
        smooth: !root.source || !!root.source.smooth
    }

    ShaderEffect {
        anchors.fill: parent
        property var source: input.texture
        property real hue: root.hue
        property real saturation: root.saturation
        property real lightness: root.lightness
        fragmentShader: Qt.resolvedUrl("shaders/hue_tint.frag.qsb")
    }
}
