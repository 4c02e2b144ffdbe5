#include "clickgate.h"

#include "timing.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTouchEvent>

#include <algorithm>

namespace {

// Bounds what the gate reads of a control's face: a control shows a few
// texts, and a mouse area over a large item (a whole card, a row) stops
// there.
constexpr int faceItems = 200;

// A stamp that falls short of the clock's scale by more than this, and
// comes before the last one, starts a new series of stamps (a clock that went
// back): the scale is taken anew.
constexpr qint64 stampJitter = 1000;

// Bounds the layers' changes kept for one interval: a burst of cards that
// open and close at once keeps its latest ones.
constexpr qsizetype changesKept = 64;

// The gates, one per window, that layers report to.
QList<ClickGate *> &gates()
{
    static QList<ClickGate *> all;
    return all;
}

// The items that take a press of `button` at `scenePoint` within `item`,
// topmost first, as Qt Quick offers them the press: hidden and disabled
// items and what they hold take none, and an item that clips offers nothing
// of itself or of what it holds outside its shape.
void collectReceivers(QQuickItem *item, const QPointF &scenePoint, Qt::MouseButton button,
                      QList<QQuickItem *> &found)
{
    const bool inside = item->contains(item->mapFromScene(scenePoint));
    if (item->clip() && !inside)
        return;
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (auto child = children.crbegin(); child != children.crend(); ++child) {
        if ((*child)->isVisible() && (*child)->isEnabled())
            collectReceivers(*child, scenePoint, button, found);
    }
    if (inside && (item->acceptedMouseButtons() & button))
        found.append(item);
}

// Hidden texts too: a label that only shows or hides (a selection's tick)
// leaves the control doing what it did, and a click on it counts.
void collectFace(const QQuickItem *item, QStringList &face, int &budget)
{
    if (budget-- <= 0)
        return;
    const QVariant text = item->property("text");
    if (text.isValid())
        face.append(text.toString());
    const QList<QQuickItem *> children = item->childItems();
    for (const QQuickItem *child : children)
        collectFace(child, face, budget);
}

// What a user sees of `control`: a mouse area draws nothing, and stands for
// the item it makes pressable.
QQuickItem *shownOf(QQuickItem *control)
{
    if (control && control->inherits("QQuickMouseArea") && control->parentItem())
        return control->parentItem();
    return control;
}

// What `control` says it does: the texts of what it draws.
QStringList faceOf(QQuickItem *control)
{
    QStringList face;
    if (!control)
        return face;
    int budget = faceItems;
    collectFace(shownOf(control), face, budget);
    return face;
}

} // namespace

ClickGateLayer::ClickGateLayer(QObject *layer)
    : QObject(layer)
    , m_layer(layer)
{
}

void ClickGateLayer::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
    QQuickWindow *where = window();
    ClickGate *gate = ClickGate::of(where);
    if (!gate)
        return;
    QQuickItem *covering = area();
    if (covering && covering->window() == where)
        gate->layerChanged(covering->mapRectToScene(covering->boundingRect()), covering);
    else
        gate->layerChanged(QRectF(), nullptr);
}

QQuickItem *ClickGateLayer::area() const
{
    return m_area ? m_area.data() : qobject_cast<QQuickItem *>(m_layer);
}

void ClickGateLayer::setArea(QQuickItem *area)
{
    if (area == m_area)
        return;
    m_area = area;
    emit areaChanged();
}

// The window the layer lies in: an item's own; a popup's, through the item
// it is laid over; a dialog's parent window; or else that of the nearest
// item that holds the layer.
QQuickWindow *ClickGateLayer::window() const
{
    if (QQuickItem *covering = area())
        return covering->window();
    if (auto *item = m_layer->property("parent").value<QQuickItem *>())
        return item->window();
    if (auto *window
        = qobject_cast<QQuickWindow *>(m_layer->property("parentWindow").value<QWindow *>()))
        return window;
    for (QObject *above = m_layer->parent(); above; above = above->parent()) {
        if (auto *item = qobject_cast<QQuickItem *>(above))
            return item->window();
        if (auto *window = qobject_cast<QQuickWindow *>(above))
            return window;
    }
    return nullptr;
}

ClickGate::~ClickGate()
{
    gates().removeAll(this);
    if (m_window)
        m_window->removeEventFilter(this);
}

ClickGateLayer *ClickGate::qmlAttachedProperties(QObject *layer)
{
    return new ClickGateLayer(layer);
}

ClickGate *ClickGate::of(const QQuickWindow *window)
{
    if (!window)
        return nullptr;
    for (ClickGate *gate : gates()) {
        if (gate->m_window == window)
            return gate;
    }
    return nullptr;
}

void ClickGate::layerChanged(const QRectF &area, QQuickItem *item)
{
    if (!m_anyStamp)
        return;
    const qint64 at = now();
    const qint64 interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    m_changes.removeIf([&](const Change &change) { return at - change.at >= interval; });
    if (m_changes.size() >= changesKept)
        m_changes.removeFirst();
    m_changes.append({at, area, item, !item});
}

void ClickGate::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    gates().removeAll(this);
    if (m_window)
        gates().append(this);
    m_anyPress = false;
    m_anyStamp = false;
    m_changes.clear();
    m_awaitingFirstRelease = false;
    m_firstReceivers.clear();
    m_firstFaces.clear();
    m_firstTaker = nullptr;
    m_taken = Qt::NoButton;
    m_touchTaken = false;
    if (m_window)
        m_window->installEventFilter(this);
    emit windowChanged();
}

bool ClickGate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    if (isPointerEvent(event))
        sawPointer(static_cast<QPointerEvent *>(event));
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A release the window never saw (the button let go elsewhere)
        // ends what the gate took.
        m_taken &= ~mouse->button();
        const bool take = pressed(mouse, mouse->button());
        if (take)
            m_taken |= mouse->button();
        return take;
    }
    case QEvent::MouseButtonDblClick:
        return m_taken & static_cast<QMouseEvent *>(event)->button();
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_taken &= mouse->buttons();
        return m_taken != Qt::NoButton;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_taken & mouse->button()) {
            m_taken &= ~mouse->button();
            return true;
        }
        if (m_awaitingFirstRelease && mouse->button() == m_lastButton)
            firstReleased(mouse);
        return false;
    }
    // A finger comes to the items as a touch, not as the mouse: its first
    // finger down is a press of its own, and the whole touch goes where that
    // went.
    case QEvent::TouchBegin: {
        auto *touch = static_cast<QTouchEvent *>(event);
        m_touchTaken = pressed(touch, Qt::LeftButton);
        return m_touchTaken;
    }
    case QEvent::TouchUpdate:
        return m_touchTaken;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        const bool taken = m_touchTaken;
        m_touchTaken = false;
        auto *touch = static_cast<QTouchEvent *>(event);
        if (!taken && m_awaitingFirstRelease && m_lastButton == Qt::LeftButton
            && event->type() == QEvent::TouchEnd)
            firstReleased(touch);
        return taken;
    }
    default:
        return false;
    }
}

bool ClickGate::isPointerEvent(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// Carries the stamps' scale on: the largest offset of the recent events is
// that of the one handled soonest after it came. An event handled late, its
// stamp still after the last one, keeps the scale: the window was busy, and
// a layer that changes just after is dated as it changes.
void ClickGate::sawPointer(const QPointerEvent *event)
{
    if (event->timestamp() == 0)
        return;
    const qint64 stamp = qint64(event->timestamp());
    const qint64 offset = stamp - Timing::clock();
    const bool newSeries = stamp < m_lastStamp && m_stampOffset - offset > stampJitter;
    if (!m_anyStamp || offset > m_stampOffset || newSeries)
        m_stampOffset = offset;
    m_lastStamp = stamp;
    m_anyStamp = true;
}

// Now, on the scale of the events' stamps.
qint64 ClickGate::now() const
{
    return Timing::clock() + m_stampOffset;
}

// Whether a press at `scenePoint`, stamped `at`, comes within the interval
// of a layer's change over that point: before it, as well, where the press
// came first but reaches the window only now, after the layer changed
// under it.
bool ClickGate::atRest(const QPointF &scenePoint, qint64 at)
{
    const qint64 interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    for (const Change &change : std::as_const(m_changes)) {
        if (qAbs(at - change.at) >= interval)
            continue;
        if (change.wholeWindow || change.area.contains(scenePoint))
            return true;
        // A layer still showing covers where it lies now.
        QQuickItem *item = change.item;
        if (item && item->window() == m_window && item->isVisible()
            && item->mapRectToScene(item->boundingRect()).contains(scenePoint))
            return true;
    }
    return false;
}

// Whether the gate takes the press.
bool ClickGate::pressed(QPointerEvent *event, Qt::MouseButton button)
{
    const QStyleHints *hints = QGuiApplication::styleHints();
    const quint64 at = event->timestamp();
    const QPointF point = event->point(0).scenePosition();
    const bool resting = atRest(point, qint64(at));
    const QPointF moved = point - m_lastPressPoint;
    const qreal near = hints->startDragDistance();
    const bool again = m_anyPress && button == m_lastButton && at >= m_lastPressAt
        && at - m_lastPressAt < quint64(hints->mouseDoubleClickInterval())
        && qAbs(moved.x()) <= near && qAbs(moved.y()) <= near;
    m_anyPress = true;
    m_lastPressAt = at;
    m_lastPressPoint = point;
    m_lastButton = button;
    const QList<QQuickItem *> receivers = receiversAt(point, button);
    if (again)
        return resting || !reachesFirst(receivers);

    m_firstReceivers.clear();
    m_firstFaces.clear();
    for (QQuickItem *receiver : receivers) {
        m_firstReceivers.append(receiver);
        m_firstFaces.append(faceOf(receiver));
    }
    m_firstTaker = nullptr;
    m_firstFace.clear();
    m_keysBeforeFirst = m_window->activeFocusItem();
    m_awaitingFirstRelease = true;
    return resting;
}

// Whether a press that `receivers` would take reaches the control the
// series' first press reached, still as it was.
bool ClickGate::reachesFirst(const QList<QQuickItem *> &receivers) const
{
    if (!m_firstTaker || m_awaitingFirstRelease)
        return false;
    const qsizetype index = receivers.indexOf(m_firstTaker.data());
    if (index < 0 || index >= m_firstReceivers.size())
        return false;
    for (qsizetype i = 0; i <= index; ++i) {
        if (m_firstReceivers.at(i) != receivers.at(i))
            return false;
    }
    if (faceOf(m_firstTaker) != m_firstFace)
        return false;
    // The keys may have come to the control the click was on; anywhere else
    // a layer took them or gave them back.
    QQuickItem *keys = m_window->activeFocusItem();
    QQuickItem *shown = shownOf(m_firstTaker);
    return keys == m_keysBeforeFirst || keys == shown || (keys && shown->isAncestorOf(keys));
}

// Seen before the release reaches the control: the control that took the
// press still holds it, and has not yet acted.
void ClickGate::firstReleased(QPointerEvent *event)
{
    m_awaitingFirstRelease = false;
    QObject *grabber = event->exclusiveGrabber(event->point(0));
    auto *taker = qobject_cast<QQuickItem *>(grabber);
    // A pointer handler stands for the item it belongs to.
    if (!taker && grabber)
        taker = qobject_cast<QQuickItem *>(grabber->parent());
    m_firstTaker = taker;
    const qsizetype index = taker ? m_firstReceivers.indexOf(taker) : -1;
    m_firstFace = index >= 0 ? m_firstFaces.at(index) : faceOf(taker);
}

QList<QQuickItem *> ClickGate::receiversAt(const QPointF &scenePoint, Qt::MouseButton button) const
{
    QList<QQuickItem *> found;
    if (m_window && m_window->contentItem())
        collectReceivers(m_window->contentItem(), scenePoint, button, found);
    return found;
}
