#include "keygate.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>

namespace {

// Layouts place items on fractions of a pixel.
constexpr qreal slack = 0.5;

bool isFlickable(const QQuickItem *item)
{
    return item->inherits("QQuickFlickable");
}

// Whether `event` edits a text, as typing does, though it comes with a
// modifier.
bool edits(const QKeyEvent *event)
{
    for (const auto edit :
         {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
          QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine}) {
        if (event->matches(edit))
            return true;
    }
    return false;
}

// Whether `event` steps through what `item` offers: the arrows and their
// kin choose another entry of a combo box.
bool chooses(const QKeyEvent *event, const QQuickItem *item)
{
    if (!item->inherits("QQuickComboBox"))
        return false;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// A key that does something to `item`, which has the keys: presses it,
// types into it, or chooses with it.
bool acts(const QKeyEvent *event, const QQuickItem *item)
{
    if (edits(event) || chooses(event, item))
        return true;
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        break;
    }
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

// Whether the span from `start`, `size` long, shows in one from 0, `length`
// long: inside it, or filling it where it is longer.
bool spanShows(qreal start, qreal size, qreal length)
{
    if (size > length)
        return start <= slack && start + size >= length - slack;
    return start >= -slack && start + size <= length + slack;
}

bool boxShows(const QRectF &box, qreal width, qreal height)
{
    return spanShows(box.x(), box.width(), width) && spanShows(box.y(), box.height(), height);
}

// Where a view at `position`, `viewSize` long, scrolls to so that the span
// from `start`, `size` long, shows with `margin` around it, within what the
// content allows.
qreal scrolledTo(qreal position, qreal start, qreal size, qreal margin, qreal viewSize,
                 qreal origin, qreal contentSize)
{
    qreal wanted = position;
    if (start + size + margin > wanted + viewSize)
        wanted = start + size + margin - viewSize;
    if (start - margin < wanted)
        wanted = start - margin;
    return qMax(origin, qMin(wanted, origin + qMax(qreal(0), contentSize - viewSize)));
}

// The item a key on `focused` acts on: a list or a grid with the keys acts
// on its current row or cell.
QQuickItem *actedOn(QQuickItem *focused)
{
    if (focused->inherits("QQuickItemView")) {
        if (auto *current = focused->property("currentItem").value<QQuickItem *>())
            return current;
    }
    return focused;
}

} // namespace

KeyGate::~KeyGate()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void KeyGate::setWindow(QQuickWindow *window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    disconnect(m_keysMoved);
    m_window = window;
    m_taken.clear();
    m_drawnAsLeft = nullptr;
    if (m_window) {
        m_window->installEventFilter(this);
        m_keysMoved
            = connect(m_window, &QQuickWindow::activeFocusItemChanged, this, &KeyGate::keysMoved);
    }
    emit windowChanged();
}

void KeyGate::setHolder(QQuickItem *holder)
{
    if (holder == m_holder)
        return;
    m_holder = holder;
    emit holderChanged();
}

void KeyGate::setPlace(QQuickItem *place)
{
    if (place == m_place)
        return;
    m_place = place;
    emit placeChanged();
}

void KeyGate::setShut(bool shut)
{
    if (shut == m_shut)
        return;
    m_shut = shut;
    emit shutChanged();
}

bool KeyGate::showsWhole(QQuickItem *item)
{
    if (!item || !item->window())
        return false;
    const QRectF box(0, 0, item->width(), item->height());
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (!view->clip() && !isFlickable(view))
            continue;
        if (!boxShows(item->mapRectToItem(view, box), view->width(), view->height()))
            return false;
    }
    const QQuickWindow *window = item->window();
    return boxShows(item->mapRectToScene(box), window->width(), window->height());
}

void KeyGate::bringIntoView(QQuickItem *item, qreal margin)
{
    if (!item)
        return;
    const QRectF box(0, 0, item->width(), item->height());
    for (QQuickItem *view = item->parentItem(); view; view = view->parentItem()) {
        if (!isFlickable(view))
            continue;
        auto *content = view->property("contentItem").value<QQuickItem *>();
        if (!content)
            continue;
        const QRectF at = item->mapRectToItem(content, box);
        const qreal y = scrolledTo(view->property("contentY").toReal(), at.y(), at.height(), margin,
                                   view->height(), view->property("originY").toReal(),
                                   view->property("contentHeight").toReal());
        const qreal x = scrolledTo(view->property("contentX").toReal(), at.x(), at.width(), margin,
                                   view->width(), view->property("originX").toReal(),
                                   view->property("contentWidth").toReal());
        view->setProperty("contentY", y);
        view->setProperty("contentX", x);
    }
}

bool KeyGate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    // Seen before the window takes the keys from the control, which then
    // no longer draws them.
    if (event->type() == QEvent::FocusOut) {
        QQuickItem *focused = m_window->activeFocusItem();
        m_drawnAsLeft = focused && focused->property("visualFocus").toBool() ? focused : nullptr;
        return false;
    }
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (event->type() == QEvent::KeyRelease) {
        const bool taken = m_taken.value(key->key());
        if (!key->isAutoRepeat()) {
            m_taken.remove(key->key());
            m_downOn.remove(key->key());
        }
        if (taken)
            return true;
        return takes(key);
    }
    QQuickItem *focused = m_window->activeFocusItem();
    if (!key->isAutoRepeat())
        m_downOn.insert(key->key(), focused);
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    const bool taken
        = (key->isAutoRepeat() && !tab && m_downOn.value(key->key()) != focused) || takes(key);
    m_taken.insert(key->key(), taken);
    return taken;
}

// A control shows the keys only when they came by a key: Qt gives them back
// from a dialog, or to a window made active again, as from none.
void KeyGate::keysMoved()
{
    QQuickItem *focused = m_window->activeFocusItem();
    if (!focused || focused->property("visualFocus").toBool())
        return;
    const int reason = focused->property("focusReason").toInt();
    bool back = reason == Qt::ActiveWindowFocusReason && focused == m_drawnAsLeft;
    if (reason == Qt::PopupFocusReason) {
        back = true;
        // Into the dialog, not back from it.
        for (QQuickItem *above = focused; above && back; above = above->parentItem())
            back = !above->inherits("QQuickPopupItem") && !above->inherits("QQuickOverlay");
    }
    if (back)
        focused->setProperty("focusReason", Qt::TabFocusReason);
}

bool KeyGate::takes(QKeyEvent *event)
{
    QQuickItem *focused = m_window->activeFocusItem();
    if (!focused)
        return false;
    if (focused == m_holder) {
        if (acts(event, focused))
            return true;
        const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (plain && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
            if (event->type() == QEvent::KeyPress)
                emit tabPressed(event->key() == Qt::Key_Tab
                                && !(event->modifiers() & Qt::ShiftModifier));
            return true;
        }
        passOn(event);
        return true;
    }
    if (!acts(event, focused) || event->type() != QEvent::KeyPress)
        return false;
    return m_shut || !actsOnSight(focused);
}

bool KeyGate::actsOnSight(QQuickItem *focused) const
{
    QQuickItem *item = actedOn(focused);
    if (!item->isVisible())
        return false;
    if (showsWhole(item))
        return true;
    bringIntoView(item);
    return false;
}

// Delivered as Qt Quick delivers a key to the item with the keys: to each
// item from the place up, until one takes it. Disabled or hidden items take
// no keys.
void KeyGate::passOn(QKeyEvent *event) const
{
    QQuickItem *from = m_place ? m_place.data() : m_holder->parentItem();
    for (QQuickItem *item = from; item; item = item->parentItem()) {
        if (!item->isEnabled() || !item->isVisible())
            continue;
        event->accept();
        QCoreApplication::sendEvent(item, event);
        if (event->isAccepted())
            return;
    }
}
