import QtQuick

// The texture an effect reads its source from. Any item is drawn into a
// texture of its own here, over sourceRect (the item's own bounds when empty),
// so that a blur can reach past the item's edges, filtered as smooth says. A
// layer's texture (what a layer.effect is given as its source) is read as it
// is, given the same filtering and, for a blur, the same padded area.
ShaderEffectSource {
    id: proxy

    property var input
    readonly property bool inputIsLayer: !!input && input.sourceItem !== undefined
    readonly property var texture: inputIsLayer ? input : proxy

    width: 0
    height: 0
    sourceItem: inputIsLayer || !input ? null : input

    Binding {
        target: proxy.inputIsLayer ? proxy.input : null
        property: "smooth"
        value: proxy.smooth
        when: proxy.inputIsLayer
    }
    Binding {
        target: proxy.inputIsLayer ? proxy.input : null
        property: "sourceRect"
        value: proxy.sourceRect
        when: proxy.inputIsLayer && proxy.sourceRect.width > 0
    }
}
