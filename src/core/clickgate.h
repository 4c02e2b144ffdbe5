#pragma once

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>
#include <QtQml/qqml.h>

class ClickGate;
class QPointerEvent;

// What a layer (a card, a dialog, a viewer, a popup, a page) tells the gate
// of its window, once, in its shared component:
//
//     ClickGate.shown: visible
//
// Each time `shown` changes, the layer opened or closed over what lies
// beneath it, and the area it covered or now covers rests: for the
// platform's double-click interval, a press there acts on nothing. The area
// is `area`, by default the item the property is set on; a layer that is no
// item (a dialog, which dims the whole window, or one in a window of its own)
// covers the whole window.
class ClickGateLayer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QQuickItem *area READ area WRITE setArea NOTIFY areaChanged)
    QML_ANONYMOUS

public:
    explicit ClickGateLayer(QObject *layer);

    bool shown() const { return m_shown; }
    void setShown(bool shown);
    QQuickItem *area() const;
    void setArea(QQuickItem *area);

signals:
    void shownChanged();
    void areaChanged();

private:
    QQuickWindow *window() const;

    QObject *m_layer;
    QPointer<QQuickItem> m_area;
    bool m_shown = false;
};

// The window's gate for mouse presses, seen before any item of the window:
// the counterpart of the key gate (KeyGate) for the mouse.
//
// A press that follows the last one within the platform's double-click
// interval, within its drag distance and with the same button (the second
// click of a double click, the third of a triple click, a touchpad's quick
// taps, a finger's taps on a touch screen, which count as the left button)
// acts only on the control the first press of the series reached, and
// only while that control still does what it did then:
//
// - the press reaches the same item, through the same items above it (those
//   that let the first one through): nothing opened over it meanwhile, and it
//   is still shown and enabled where it was;
// - what the control says it does is as it was (its texts, and for a mouse
//   area those of the item it makes pressable): it did not turn into another
//   button. A box or a picture that a click ticks takes the second click
//   too: a double click counts as two clicks there;
// - the keys are where they were before the first press, or on the control
//   it reached: no card, dialog or page took them, or gave them back as it
//   closed.
//
// Otherwise the press acts on nothing: neither it, nor the double click
// that Qt sends after it, nor its moves or its release reach any item, so
// that no control sees half a press. So the second click on a card's
// "Cancel" never lands on what the closing card uncovers, on a page the
// first click opened, or on a button whose label the first click changed. A
// real double click, where the first click leaves everything as it was (a
// word chosen in a text field), goes through whole, and so does every click
// of a quick series on a control that stays as it was ("Next").
//
// A layer that opens or closes, whatever made it (a click, a key, a timer,
// a device's answer), leaves the area it covered, or now covers, at rest
// for the platform's double-click interval from that moment (ClickGateLayer):
// a press there acts on nothing, as above, whichever button pressed it and
// whichever press of a series it is. The user aimed it at what showed there
// before.
//
// The events' own time stamps measure the interval, as Qt measures a double
// click: a busy window that handles the second click late still sees it
// as the second click, and tests drive the gate with time stamps of their
// own, without waiting. A layer's change comes with no event: it is dated on
// the same scale, from the last pointer event's stamp carried on by the
// monotonic clock of the timing seam (Timing::clock).
class ClickGate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    QML_ATTACHED(ClickGateLayer)

public:
    using QObject::QObject;
    ~ClickGate() override;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);

    static ClickGateLayer *qmlAttachedProperties(QObject *layer);

    // Whether `event` is a pointer event whose time stamp the gate reads.
    static bool isPointerEvent(const QEvent *event);

    // The gate of `window`, if it has one.
    static ClickGate *of(const QQuickWindow *window);

    // A layer opened or closed over `area` (in the window's scene), covered
    // by `item`, whose place counts as long as it shows; without an item, over
    // the whole window.
    void layerChanged(const QRectF &area, QQuickItem *item);

signals:
    void windowChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Change
    {
        qint64 at;
        QRectF area;
        QPointer<QQuickItem> item;
        bool wholeWindow;
    };

    bool pressed(QPointerEvent *event, Qt::MouseButton button);
    void sawPointer(const QPointerEvent *event);
    qint64 now() const;
    bool atRest(const QPointF &scenePoint, qint64 at);
    bool reachesFirst(const QList<QQuickItem *> &receivers) const;
    void firstReleased(QPointerEvent *event);
    QList<QQuickItem *> receiversAt(const QPointF &scenePoint, Qt::MouseButton button) const;

    QPointer<QQuickWindow> m_window;

    // The stamps' scale against the clock: a stamp less the clock's reading
    // as its event came, the largest of the recent ones (the event handled
    // soonest after it came), or else the latest one.
    qint64 m_stampOffset = 0;
    qint64 m_lastStamp = 0;
    bool m_anyStamp = false;
    // The layers' changes of the last interval, oldest first.
    QList<Change> m_changes;

    // The series of presses the last one belongs to: when and where its last
    // press came, with which button.
    quint64 m_lastPressAt = 0;
    QPointF m_lastPressPoint;
    Qt::MouseButton m_lastButton = Qt::NoButton;
    bool m_anyPress = false;

    // Its first press: the items that would take it, topmost first, what
    // each showed and where the keys were, as it came; once it is released,
    // the item that took it (null where it reached nothing) and what that
    // showed as the press came (a control may act on the press).
    QList<QPointer<QQuickItem>> m_firstReceivers;
    QList<QStringList> m_firstFaces;
    QPointer<QQuickItem> m_keysBeforeFirst;
    QPointer<QQuickItem> m_firstTaker;
    QStringList m_firstFace;
    bool m_awaitingFirstRelease = false;

    // The buttons whose press the gate took: their double click, moves and
    // release are taken too; and likewise a touch whose first finger it took.
    Qt::MouseButtons m_taken;
    bool m_touchTaken = false;
};
