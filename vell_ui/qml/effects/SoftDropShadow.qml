import QtQuick

// A soft shadow behind its source (which it also draws, in place, above the
// shadow): the source's alpha blurred by a Gaussian, in one colour, moved by
// the offsets. Fill the source with it, beside the source or as a layer's
// effect. The blur is baked at build time for each pair of samples and radius
// in use (shaders/shadow_blur_s<samples>_r<radius>.frag); another pair needs
// its kernel there. Where the radius is half the samples, the kernel's taps are
// read in pairs, at positions its vertex shader (.vert) gives. The radius is in item pixels on any screen: on a screen
// with more device pixels the taps lie that much further apart.
Item {
    id: root

    property var source
    property real radius: Math.floor(samples / 2)
    property int samples: 9
    property color color: "black"
    property real horizontalOffset: 0
    property real verticalOffset: 0

    readonly property int kernelRadius: Math.max(0, samples / 2)
    // The blur reaches radius pixels past the source on every side.
    readonly property int paddedWidth: width + 2 * radius
    readonly property int paddedHeight: height + 2 * radius
    readonly property string blurKernel: "shaders/shadow_blur_s" + samples + "_r" + radius
    readonly property url blurShader: Qt.resolvedUrl(blurKernel + ".frag.qsb")
    readonly property url blurVertexShader: radius === kernelRadius ? Qt.resolvedUrl(blurKernel + ".vert.qsb") : ""

    EffectInput {
        id: input
        input: root.source
        sourceRect: Qt.rect(-root.radius, 0, root.paddedWidth, root.height)
    }

    Item {
        id: shadow
        x: Math.round(root.horizontalOffset)
        y: Math.round(root.verticalOffset)
        width: root.width
        height: root.height

        // Blurred across first, into a texture padded above and below for the
        // second pass, which blurs down and colours.
        ShaderEffect {
            id: acrossPass
            width: root.paddedWidth
            height: root.height
            visible: false
            blending: false
            property var source: input.texture
            property real spread: root.radius / root.kernelRadius
            property var dirstep: Qt.vector2d(1 / root.paddedWidth, 0)
            property color color: "white"
            property real thickness: 0.98
            fragmentShader: root.blurShader
            vertexShader: root.blurVertexShader
            layer.enabled: true
            layer.smooth: true
            layer.sourceRect: Qt.rect(0, -root.radius, root.paddedWidth, root.paddedHeight)
        }
        ShaderEffect {
            x: -root.radius
            y: -root.radius
            width: root.paddedWidth
            height: root.paddedHeight
            property var source: acrossPass
            property real spread: acrossPass.spread
            property var dirstep: Qt.vector2d(0, 1 / root.paddedHeight)
            property color color: root.color
            property real thickness: acrossPass.thickness
            fragmentShader: root.blurShader
            vertexShader: root.blurVertexShader
        }
        // The source itself, where it stands, over its shadow.
        ShaderEffect {
            x: -root.radius - shadow.x
            y: -shadow.y
            width: root.paddedWidth
            height: root.height
            property var source: input.texture
        }
    }
}
