import QtQuick
import QtQuick.Shapes
import Zemvista.Theme

// The login screen's animated backdrop: a two-colour gradient whose direction turns once
// per 16-second cycle, and three soft translucent discs drifting slowly. Decoration only.
// The motion is slow and the shapes soft, so the clock ticks 12.5 times a second, not at the
// display's rate: where the window is drawn in software, each frame costs as much as
// redrawing the whole window. So the clock also stands still, and no frame is drawn, while
// the window is hidden or minimised, after a cycle with nobody touching the window (until
// the next input or activation), and always when the desktop asks for reduced motion.
Item {
    id: backdrop

    // Whether the clock moves now.
    readonly property bool running: motion.running
    readonly property alias motion: motion
    // The background clock: 0 ≤ t < 1, one cycle in 16 seconds.
    property real t: 0
    readonly property int cycleMs: 16000
    readonly property real tau: 2 * Math.PI

    readonly property color from: Theme.dark
        ? Qt.tint(Theme.surface, Qt.alpha(Qt.tint(Theme.primary, Qt.alpha(Theme.tertiary, 0.35)), 0.30))
        : Qt.tint(Theme.surface, Qt.alpha(Qt.tint(Theme.primary, Qt.alpha(Theme.tertiary, 0.35)), 0.30))
    readonly property color to: Theme.dark
        ? Qt.tint(Theme.surface, Qt.alpha(Qt.tint(Theme.secondary, Qt.alpha(Theme.primary, 0.45)), 0.18))
        : Qt.tint(Theme.surface, Qt.alpha(Qt.tint(Theme.secondary, Qt.alpha(Theme.primary, 0.25)), 0.30))

    Accessible.ignored: true

    AmbientMotion {
        id: motion
        window: backdrop.Window.window
        reduced: MotionPreference.reduced
        restAfter: backdrop.cycleMs
    }

    Timer {
        id: clock
        property double last: 0
        interval: 80
        repeat: true
        running: backdrop.running && backdrop.visible
        onRunningChanged: last = Date.now()
        onTriggered: {
            const now = Date.now();
            // A late tick (a busy machine) moves the clock by the time that passed, at most a second.
            const step = Math.min(1000, Math.max(0, now - last));
            last = now;
            backdrop.t = (backdrop.t + step / backdrop.cycleMs) % 1;
        }
    }

    Item {
        id: canvas
        anchors.fill: parent
        clip: true

        // Large enough to cover the canvas at every angle.
        Rectangle {
            readonly property real diagonal: Math.ceil(Math.hypot(canvas.width, canvas.height))
            x: (canvas.width - width) / 2
            y: (canvas.height - height) / 2
            width: diagonal
            height: diagonal
            rotation: backdrop.t * 360
            gradient: Gradient {
                GradientStop { position: 0; color: backdrop.from }
                GradientStop { position: 1; color: backdrop.to }
            }
        }

        Disc {
            tone: Theme.primary
            strength: Theme.dark ? 0.30 : 0.22
            size: 0.55 * Math.max(canvas.width, canvas.height)
            cx: canvas.width * (0.18 + 0.06 * Math.sin(backdrop.tau * backdrop.t))
            cy: canvas.height * (0.22 + 0.07 * Math.cos(backdrop.tau * backdrop.t))
        }
        Disc {
            tone: Theme.secondary
            strength: Theme.dark ? 0.16 : 0.22
            size: 0.45 * Math.max(canvas.width, canvas.height)
            cx: canvas.width * (0.82 + 0.05 * Math.cos(backdrop.tau * backdrop.t + 1.3))
            cy: canvas.height * (0.78 + 0.06 * Math.sin(backdrop.tau * backdrop.t + 1.3))
        }
        Disc {
            tone: Theme.tertiary
            strength: Theme.dark ? 0.28 : 0.16
            size: 0.35 * Math.max(canvas.width, canvas.height)
            cx: canvas.width * (0.70 + 0.07 * Math.sin(backdrop.tau * backdrop.t + 3.6))
            cy: canvas.height * (0.18 + 0.06 * Math.cos(backdrop.tau * backdrop.t + 3.6))
        }
    }

    // A disc fading out from its centre, placed by its centre.
    component Disc: Shape {
        id: disc
        property color tone
        property real strength
        property real size
        property real cx
        property real cy
        x: cx - size / 2
        y: cy - size / 2
        width: size
        height: size
        // Drawn once into a small texture that then only moves: soft enough to scale up.
        layer.enabled: true
        layer.smooth: true
        layer.textureSize: "96x96"
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: disc.size / 2; centerY: disc.size / 2; centerRadius: disc.size / 2
                focalX: centerX; focalY: centerY
                GradientStop { position: 0; color: Qt.alpha(disc.tone, disc.strength) }
                GradientStop { position: 0.55; color: Qt.alpha(disc.tone, disc.strength * 0.55) }
                GradientStop { position: 1; color: Qt.alpha(disc.tone, 0) }
            }
            startX: 0; startY: disc.size / 2
            PathArc { x: disc.size; y: disc.size / 2; radiusX: disc.size / 2; radiusY: disc.size / 2 }
            PathArc { x: 0; y: disc.size / 2; radiusX: disc.size / 2; radiusY: disc.size / 2 }
        }
    }
}
