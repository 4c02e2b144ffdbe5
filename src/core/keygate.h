#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

class QKeyEvent;

// The window's gate for key presses, seen before any item of the window:
//
// - A key that acts (Space, Return, Enter, typing) reaches the item with the
//   keys only while that item shows whole: inside every view it lies in and
//   inside the window. Anything else brings it into view and acts on
//   nothing, so the user sees what the next press acts on. For a list or a
//   grid that has the keys itself, the item is its current row or cell.
// - On the keeper's holder, which stands where the keys wait, a key that
//   acts acts on nothing; Tab and Shift+Tab are the keeper's to handle
//   (tabPressed); every other key goes to what holds the place the holder
//   stands on, as it would from a control there (Escape still closes a
//   card or a page).
// - While `shut` is set (the keeper is moving the keys), keys that act act
//   on nothing anywhere.
//
// A held key's repeats act only where the key went down: keys that moved
// meanwhile (a control that opened a card, which took them) do not carry the
// repeats on to a control the user never pressed. A held Tab or Shift+Tab
// goes on from stop to stop: it only moves the keys. A key the gate takes is
// taken whole: the release that follows its press as well, so that no
// control sees half a press.
//
// Keys that come back to a control are drawn as they left: from a dialog
// that took them (Qt gives them back as from no key at all), and from
// another window the user turned to, where the control drew them as the
// window lost them.
class KeyGate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QQuickItem *holder READ holder WRITE setHolder NOTIFY holderChanged)
    Q_PROPERTY(QQuickItem *place READ place WRITE setPlace NOTIFY placeChanged)
    Q_PROPERTY(bool shut READ shut WRITE setShut NOTIFY shutChanged)

public:
    using QObject::QObject;
    ~KeyGate() override;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    QQuickItem *holder() const { return m_holder; }
    void setHolder(QQuickItem *holder);
    QQuickItem *place() const { return m_place; }
    void setPlace(QQuickItem *place);
    bool shut() const { return m_shut; }
    void setShut(bool shut);

    // Whether `item` shows whole: inside every view it lies in (a scrolling
    // view, or an item that clips what it holds) and inside its window. An
    // item larger than a view shows whole where it fills that view.
    Q_INVOKABLE static bool showsWhole(QQuickItem *item);
    // Scrolls every scrolling view `item` lies in, the innermost first, so
    // that it shows with `margin` around it, as far as each view can scroll.
    Q_INVOKABLE static void bringIntoView(QQuickItem *item, qreal margin = 6);

signals:
    void windowChanged();
    void holderChanged();
    void placeChanged();
    void shutChanged();
    // Tab (forward) or Shift+Tab pressed while the holder has the keys.
    void tabPressed(bool forward);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool takes(QKeyEvent *event);
    bool actsOnSight(QQuickItem *focused) const;
    void passOn(QKeyEvent *event) const;
    void keysMoved();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_keysMoved;
    // The control that drew the keys as the window lost them.
    QPointer<QQuickItem> m_drawnAsLeft;
    QPointer<QQuickItem> m_holder;
    QPointer<QQuickItem> m_place;
    bool m_shut = false;
    // Each key's last press, by key code: whether the gate took it; and the
    // item that had the keys as it went down.
    QHash<int, bool> m_taken;
    QHash<int, QPointer<QQuickItem>> m_downOn;
};
