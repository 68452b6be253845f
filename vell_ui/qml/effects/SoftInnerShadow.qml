import QtQuick

// A soft shadow inside the edges of its source, in one colour, moved by the
// offsets; meant as a layer's effect. The blur has 32 taps (samples 32); the
// radius (up to about 22) spreads them.
Item {
    id: root

    property var source
    property real radius: 0.0
    property real spread: 0.0
    property color color: "black"
    property real horizontalOffset: 0
    property real verticalOffset: 0
    // Draws the result through a texture of its own, kept while nothing changes.
    property bool cached: false

    readonly property int maximumRadius: 16
    readonly property real deviation: Math.max(0.1, (radius + 1) / 3.3333)
    // The taps lie this many pixels apart, from -maximumRadius + 0.5 steps on.
    readonly property real tapDistance: (2 * radius - 1) / (maximumRadius * 2 - 1)
    readonly property var weights: gaussianWeights(radius, deviation, maximumRadius * 2)
    readonly property real weightSum: weights.reduce((sum, weight) => sum + weight, 0.0)

    function gaussianWeights(radius, deviation, taps) {
        const result = new Array(32).fill(0)
        const step = (2 * radius - 1) / (taps - 1)
        for (let i = 0; i < taps; i++) {
            const x = -radius + 0.5 + i * step
            result[i] = (1.0 / Math.sqrt(2 * Math.PI * Math.pow(deviation, 2)))
                    * Math.pow(Math.E, -(Math.pow(x, 2) / (2 * Math.pow(deviation, 2))))
        }
        return result
    }

    EffectInput {
        id: input
        input: root.source
    }

    // The shadow's shape: the colour outside the (offset) source.
    ShaderEffect {
        id: mask
        anchors.fill: parent
        visible: false
        property var original: input.texture
        property color color: root.color
        property real horizontalOffset: root.horizontalOffset / root.width
        property real verticalOffset: root.verticalOffset / root.height
        fragmentShader: Qt.resolvedUrl("shaders/inner_shadow_mask.frag.qsb")
    }

    ShaderEffectSource {
        id: maskTexture
        sourceItem: mask
        width: 0
        height: 0
    }
    InnerShadowBlurPass {
        id: acrossPass
        anchors.fill: parent
        visible: false
        source: maskTexture
        stepX: 1.0 / root.width
        tapDistance: root.tapDistance
        taps: root.maximumRadius * 2
        weights: root.weights
        weightSum: root.weightSum
    }
    ShaderEffectSource {
        id: acrossTexture
        sourceItem: acrossPass
        width: 0
        height: 0
    }
    InnerShadowBlurPass {
        id: downPass
        anchors.fill: parent
        visible: false
        source: acrossTexture
        stepY: 1.0 / root.height
        tapDistance: root.tapDistance
        taps: root.maximumRadius * 2
        weights: root.weights
        weightSum: root.weightSum
    }
    ShaderEffectSource {
        id: blurredTexture
        sourceItem: downPass
        width: 0
        height: 0
    }

    ShaderEffectSource {
        anchors.fill: result
        visible: root.cached
        hideSource: visible
        sourceItem: result
    }
    ShaderEffect {
        id: result
        anchors.fill: parent
        property var original: input.texture
        property var shadow: blurredTexture
        property real spread: 1.0 - (root.spread * 0.98)
        property color color: root.color
        fragmentShader: Qt.resolvedUrl("shaders/inner_shadow_combine.frag.qsb")
    }
}
