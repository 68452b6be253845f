import QtQuick

// One pass of SoftInnerShadow's blur: 32 weighted taps along (stepX, stepY),
// tapDistance pixels apart, centred on the pixel.
ShaderEffect {
    property var source
    property real stepX: 0
    property real stepY: 0
    property real tapDistance: 1
    property int taps: 32
    property var weights: []
    property real weightSum: 1

    property var delta: Qt.vector3d(stepX * tapDistance, stepY * tapDistance, -taps / 2 + 0.5)
    property var factor_0_2: Qt.vector3d(weights[0], weights[1], weights[2])
    property var factor_3_5: Qt.vector3d(weights[3], weights[4], weights[5])
    property var factor_6_8: Qt.vector3d(weights[6], weights[7], weights[8])
    property var factor_9_11: Qt.vector3d(weights[9], weights[10], weights[11])
    property var factor_12_14: Qt.vector3d(weights[12], weights[13], weights[14])
    property var factor_15_17: Qt.vector3d(weights[15], weights[16], weights[17])
    property var factor_18_20: Qt.vector3d(weights[18], weights[19], weights[20])
    property var factor_21_23: Qt.vector3d(weights[21], weights[22], weights[23])
    property var factor_24_26: Qt.vector3d(weights[24], weights[25], weights[26])
    property var factor_27_29: Qt.vector3d(weights[27], weights[28], weights[29])
    property var factor_30_31: Qt.point(weights[30], weights[31])
    property real gaussianSum: weightSum
    property real expandX: 0.0
    property real expandY: 0.0

    fragmentShader: Qt.resolvedUrl("shaders/inner_shadow_blur.frag.qsb")
}
