import QtQuick
import Zemvista.Theme
import QtQuick.Shapes

// The program's emblem: a rounded square with a diagonal primary-to-secondary
// gradient holding the logo glyph in white.
Item {
    id: logo
    property int size: 32
    readonly property real r: size * 0.28

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Graphic
    Accessible.name: "Zemvista"

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        ShapePath {
            strokeWidth: -1
            fillGradient: LinearGradient {
                x1: 0; y1: 0
                x2: logo.size; y2: logo.size
                GradientStop { position: 0.0; color: Theme.primary }
                GradientStop { position: 1.0; color: Theme.secondary }
            }
            startX: logo.r; startY: 0
            PathLine { x: logo.size - logo.r; y: 0 }
            PathArc { x: logo.size; y: logo.r; radiusX: logo.r; radiusY: logo.r }
            PathLine { x: logo.size; y: logo.size - logo.r }
            PathArc { x: logo.size - logo.r; y: logo.size; radiusX: logo.r; radiusY: logo.r }
            PathLine { x: logo.r; y: logo.size }
            PathArc { x: 0; y: logo.size - logo.r; radiusX: logo.r; radiusY: logo.r }
            PathLine { x: 0; y: logo.r }
            PathArc { x: logo.r; y: 0; radiusX: logo.r; radiusY: logo.r }
        }
    }
    Icon {
        anchors.centerIn: parent
        name: "layers"
        size: Math.round(logo.size * 0.62)
        color: "white"
    }
}
