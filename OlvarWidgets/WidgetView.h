#pragma once

#include "OlvarWidgets/WidgetKind.h"

#include "OlvarCore/AppGroup/OlvarProvider.h"
#include "OlvarUI/Accessibility/PaintedAccessibility.h"

#include <QList>
#include <QUrl>
#include <QWidget>

#include <optional>

// One widget drawn from one timeline entry. It paints only the entry it was given: no file,
// keychain or network work. A click opens one of the fixed links or asks for a task's tick; a
// drag moves the window the widget sits in.
class WidgetView : public QWidget, public PaintedAccessibility
{
    Q_OBJECT

public:
    WidgetView(WidgetKind kind, WidgetFamily family, QWidget *parent = nullptr);

    static WidgetView *create(WidgetKind kind, WidgetFamily family, QWidget *parent = nullptr);

    WidgetKind kind() const { return m_kind; }
    WidgetFamily family() const { return m_family; }
    const OlvarEntry &entry() const { return m_entry; }
    void setEntry(OlvarEntry entry);

    QSize sizeHint() const override { return widgetSize(m_family); }
    // In its own window a drag moves the window; in the gallery it does nothing.
    void setMovesWindow(bool moves) { m_movesWindow = moves; }
    // A hairline edge, for the gallery, where the widget stands on the paper of a window.
    void setOutlined(bool outlined) { m_outlined = outlined; }
    // Square corners in the ground's colour, for a window that cannot show the desktop through
    // its cut corners.
    void setSquareCorners(bool square) { m_squareCorners = square; }

    // A place that reacts to a click: a link, or a task's checkbox.
    struct Hotspot
    {
        QRectF rect;
        QString name;
        QUrl link;
        QString toggleID;
        bool checked = false;
    };
    // The clickable places as last painted, in reading order.
    const QList<Hotspot> &hotspots() const { return m_hotspots; }
    // The link of a click anywhere else, or nothing where the widget has none.
    std::optional<QUrl> wholeLink() const;

    AccessibleElement accessibleSelf() const override;
    void doAccessibleAction(const QString &action) override;
    int accessiblePartCount() const override { return int(m_hotspots.size()); }
    AccessibleElement accessiblePart(int index) const override;
    void doAccessiblePartAction(int index, const QString &action) override;

signals:
    void linkActivated(const QUrl &url);
    void toggleRequested(const QString &todoID);
    // A painting that the tests and the benchmark wait for.
    void painted();

protected:
    // Draws the content of an entry that has a snapshot inside the 14-point inset, adding each
    // clickable place it paints.
    virtual void paintContent(QPainter &painter, const QRectF &content, QList<Hotspot> &hotspots) = 0;
    // The link of the whole widget when the entry has a snapshot.
    virtual std::optional<QUrl> contentLink() const = 0;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void activate(const Hotspot *spot);

    WidgetKind m_kind;
    WidgetFamily m_family;
    OlvarEntry m_entry;
    QList<Hotspot> m_hotspots;
    std::optional<QPoint> m_pressAt;
    bool m_movesWindow = false;
    bool m_outlined = false;
    bool m_squareCorners = false;
};
