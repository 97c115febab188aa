#pragma once

#include "OlvarUI/Components/RowIDs.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractScrollArea;

// A column of rows of which only those near the view exist as widgets: the rows in the enclosing
// scroll area's view and a little above and below it. The others hold their place with an
// estimated height until they come near, then take the height their widget asks for. A hairline
// is painted between rows. Made for task lists of hundreds of rows, so that a day shows and
// follows a tick at the cost of the rows in view. Rows that can be shown anew (`rebind`) hand
// their widgets on: a new list, or a scroll, fills the view with the widgets it had instead of
// making new ones. The widget the keyboard is on never shows another row's item.
class LazyRowColumn : public QWidget
{
    Q_OBJECT

public:
    struct Rows
    {
        QStringList keys; // one per row, unique
        // In place of `keys`, for lists of tens of thousands of rows: a number per row, unique, that
        // stays with the row's item from one list to the next. Found without hashing any text, so a
        // new list costs about what its estimates do. A column takes one or the other.
        QList<qint64> ids;
        // Makes the widget of the row at that index.
        std::function<QWidget *(qsizetype index, QWidget *parent)> make;
        // A cheap guess of the row's height at that width, before its widget exists.
        std::function<int(qsizetype index, int width)> estimate;
        // Whether an existing widget of the row's key still shows the row at that index.
        std::function<bool(qsizetype index, const QWidget *widget)> shows;
        // Optional: makes a widget made by `make` show the row at that index instead, and says
        // whether it could.
        std::function<bool(qsizetype index, QWidget *widget)> rebind;
    };

    explicit LazyRowColumn(QWidget *parent = nullptr);

    // Rows whose key stays and whose widget still shows them keep their widget.
    void setRows(Rows rows);
    // The space left and right of the hairlines.
    void setDividerInset(int inset);
    // Rows that space themselves, or draw their own edges, go without hairlines.
    void setDividersShown(bool shown);

    qsizetype count() const { return m_rows.ids.size(); }
    qsizetype dividerCount() const { return std::max<qsizetype>(0, count() - 1); }
    // The widgets that exist, in row order.
    QList<QWidget *> rowWidgets() const;
    // The widget of the row with that key, made now when it is not near the view; nothing for an
    // unknown key.
    QWidget *rowWidget(const QString &key);
    // The same for the row at that index.
    QWidget *rowWidgetAt(qsizetype index);

    // Tells the widget's ancestors at once that its size changed, up to its window: the layouts
    // around then settle in the same pass of the event loop, instead of one level per pass with a
    // picture of the half-settled column painted between.
    static void announceNewSize(QWidget *widget);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int rowHeight(qsizetype index, int width) const;
    // The widgets that exist with their rows, in row order.
    QList<std::pair<qsizetype, QWidget *>> madeInOrder() const;
    // Every row's height at the column's width: the estimates, and the heights measured over them.
    void takeHeights();
    QWidget *makeRow(qsizetype index);
    // Widgets whose rows went, each with the row it showed, kept for the rows to come.
    void spare(QList<std::pair<qsizetype, QWidget *>> released);
    void retireSpares();
    void watchScrollArea();
    // Makes the rows near the view, drops those far from it, and places them all.
    void placeRows();
    void measure();
    QRect nearView() const;

    Rows m_rows;
    RowIDs m_keyIDs; // for rows given by text keys
    QHash<qint64, qsizetype> m_indexOf; // the row of each id with a widget or a measured height
    QHash<qint64, QWidget *> m_widgets;
    QList<QWidget *> m_spares; // released widgets, hidden until a row takes them
    qsizetype m_mostNear = 0; // the most rows the view has held at once
    QHash<qint64, int> m_measured; // heights of rows whose widget was laid out at m_measuredWidth
    int m_measuredWidth = -1;
    QList<int> m_heights; // each row's height at m_measuredWidth, measured or estimated
    QList<int> m_tops; // each row's top, and the bottom of the last
    mutable QHash<int, int> m_answered; // heights told for widths the rows were not measured at
    int m_dividerInset = 0;
    bool m_dividersShown = true;
    QPointer<QAbstractScrollArea> m_scrollArea;
    bool m_placing = false;
};
