#include "OlvarApp/Notes/NoteList.h"

#include "OlvarApp/Notes/NoteRow.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

Q_DECLARE_METATYPE(PlannerNote)

namespace {

QFont headerFont()
{
    QFont font = OFont::caption();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    return font;
}

class NoteRowDelegate : public QStyledItemDelegate
{
public:
    explicit NoteRowDelegate(NoteListModel *model, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_model(model)
        , m_headerHeight(std::ceil(QFontMetricsF(headerFont()).height() + 2))
        , m_noMatchHeight(std::ceil(QFontMetricsF(OFont::caption()).height() + 48))
        , m_rowHeight(NoteRow::height() + 2)
    { }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        switch (NoteListModel::Kind(index.data(NoteListModel::KindRole).toInt())) {
        case NoteListModel::Kind::Header:
            return {0, int(m_headerHeight + (index.data(NoteListModel::SpacedRole).toBool() ? 8 : 0))};
        case NoteListModel::Kind::NoMatch:
            return {0, int(m_noMatchHeight)};
        case NoteListModel::Kind::Note:
            break;
        }
        return {0, int(m_rowHeight)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QRectF rect = option.rect;
        switch (NoteListModel::Kind(index.data(NoteListModel::KindRole).toInt())) {
        case NoteListModel::Kind::Header: {
            const QFont font = headerFont();
            const qreal h = QFontMetricsF(font).height();
            Painting::text(*painter, QRectF(rect.left() + 8, rect.bottom() + 1 - h, rect.width() - 16, h),
                           index.data(Qt::DisplayRole).toString(), font, oColor(OColors::inkTertiary));
            return;
        }
        case NoteListModel::Kind::NoMatch:
            Painting::text(*painter, rect, index.data(Qt::DisplayRole).toString(), OFont::caption(),
                           oColor(OColors::inkTertiary), Qt::AlignCenter);
            return;
        case NoteListModel::Kind::Note:
            break;
        }
        // Two pixels between rows.
        const QRectF row = rect.adjusted(0, 1, 0, -1);
        NoteRow::paint(*painter, row, index.data(NoteListModel::NoteRole).value<PlannerNote>(),
                       index.data(NoteListModel::ActiveRole).toBool(), option.state & QStyle::State_MouseOver,
                       m_model->now());
        if (option.state & QStyle::State_HasFocus && option.state & QStyle::State_Active)
            Painting::focusRing(*painter, row, 12);
    }

private:
    NoteListModel *m_model;
    // Measured once: the list asks for every row's height whenever it is laid out.
    qreal m_headerHeight;
    qreal m_noMatchHeight;
    qreal m_rowHeight;
};

} // namespace

void NoteListModel::show(const QList<PlannerNote> &pinned, const QList<PlannerNote> &others, const QString &activeID)
{
    beginResetModel();
    m_activeID = activeID;
    m_entries.clear();
    m_entries.reserve(pinned.size() + others.size() + 2);
    const bool headed = !pinned.isEmpty() && !others.isEmpty();
    if (pinned.isEmpty() && others.isEmpty())
        m_entries.append({Kind::NoMatch, QStringLiteral("No matching notes"), {}, false});
    if (headed)
        m_entries.append({Kind::Header, QStringLiteral("PINNED"), {}, false});
    for (const PlannerNote &note : pinned)
        m_entries.append({Kind::Note, {}, note, false});
    if (headed)
        m_entries.append({Kind::Header, QStringLiteral("NOTES"), {}, true});
    for (const PlannerNote &note : others)
        m_entries.append({Kind::Note, {}, note, false});
    endResetModel();
}

int NoteListModel::rowOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).kind == Kind::Note && m_entries.at(i).note.id == id)
            return int(i);
    }
    return -1;
}

int NoteListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant NoteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &entry = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return entry.kind == Kind::Note ? entry.note.displayTitle() : entry.text;
    case Qt::AccessibleTextRole:
        return entry.kind == Kind::Note ? NoteRow::accessibleText(entry.note, m_now) : entry.text;
    case KindRole:
        return int(entry.kind);
    case NoteRole:
        return QVariant::fromValue(entry.note);
    case ActiveRole:
        return entry.kind == Kind::Note && entry.note.id == m_activeID;
    case SpacedRole:
        return entry.spaced;
    default:
        return {};
    }
}

Qt::ItemFlags NoteListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || m_entries.at(index.row()).kind != Kind::Note)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

NoteListView::NoteListView(NoteListModel *model, QWidget *parent)
    : QListView(parent)
    , m_model(model)
{
    setModel(model);
    setItemDelegate(new NoteRowDelegate(model, this));
    setAccessibleName(QStringLiteral("Notes"));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A keystroke of the search lays out the rows in view at once and the rest in the loop's
    // spare moments, so that thousands of notes do not hold up the typing.
    setLayoutMode(QListView::Batched);
    setBatchSize(64);
    setViewportMargins(8, 8, 8, 8);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    viewport()->setAutoFillBackground(false);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.data(NoteListModel::KindRole).toInt() == int(NoteListModel::Kind::Note))
            emit noteChosen(index.data(NoteListModel::NoteRole).value<PlannerNote>());
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = indexAt(pos);
        if (index.data(NoteListModel::KindRole).toInt() == int(NoteListModel::Kind::Note))
            emit menuAsked(index.data(NoteListModel::NoteRole).value<PlannerNote>(), viewport()->mapToGlobal(pos));
    });
}

void NoteListView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        const QModelIndex index = currentIndex();
        if (index.data(NoteListModel::KindRole).toInt() == int(NoteListModel::Kind::Note)) {
            emit deleteAsked(index.data(NoteListModel::NoteRole).value<PlannerNote>());
            return;
        }
    }
    QListView::keyPressEvent(event);
}

void NoteListView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    // The keyboard opens the note it moves to; a click opens it through `clicked`.
    // Opening a note rebuilds the rows: that waits until the view has finished moving its cursor
    // (focus arriving in the list moves it too).
    if (!m_quiet && current.data(NoteListModel::KindRole).toInt() == int(NoteListModel::Kind::Note)) {
        const PlannerNote note = current.data(NoteListModel::NoteRole).value<PlannerNote>();
        QTimer::singleShot(0, this, [this, note] { emit noteChosen(note); });
    }
}

void NoteListView::showCurrent(int row)
{
    m_quiet = true;
    setCurrentIndex(m_model->index(row));
    m_quiet = false;
}
