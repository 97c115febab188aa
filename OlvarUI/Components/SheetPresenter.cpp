#include "OlvarUI/Components/SheetPresenter.h"

#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QDialog>
#include <QEvent>
#include <QPainter>
#include <QTimer>

namespace {

// Covers the whole window behind a sheet. It takes neither clicks nor focus: the sheet's
// modality already keeps the window from answering.
class Scrim : public QWidget
{
public:
    explicit Scrim(QWidget *window)
        : QWidget(window)
    {
        setObjectName(QStringLiteral("sheetScrim"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(window->rect());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), OColors::scrim(Theme::instance().appearance()));
    }
};

} // namespace

SheetPresenter *SheetPresenter::attach(QDialog *sheet, Stacking stacking)
{
    if (auto *existing = sheet->findChild<SheetPresenter *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new SheetPresenter(sheet, stacking);
}

bool SheetPresenter::isSheet(const QWidget *window)
{
    return window && window->findChild<SheetPresenter *>(QString(), Qt::FindDirectChildrenOnly);
}

SheetPresenter::SheetPresenter(QDialog *sheet, Stacking stacking)
    : QObject(sheet)
    , m_sheet(sheet)
    , m_stacking(stacking)
{
    // The edge is drawn in the margin, so no content can paint over it.
    sheet->setContentsMargins(sheet->contentsMargins() + QMargins(1, 1, 1, 1));
    sheet->installEventFilter(this);
}

SheetPresenter::~SheetPresenter()
{
    undim();
}

QWidget *SheetPresenter::host() const
{
    QWidget *parent = m_sheet->parentWidget();
    return parent ? parent->window() : nullptr;
}

bool SheetPresenter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sheet) {
        switch (event->type()) {
        case QEvent::Show:
            if (QWidget *below = host(); below && m_stacking == Stacking::CoversSheetBelow && isSheet(below))
                cover(below);
            dim();
            break;
        case QEvent::Hide:
            undim();
            break;
        case QEvent::Paint:
            // The edge goes on top of whatever the sheet paints itself: a sheet that fills its
            // whole rectangle would otherwise cover it.
            static_cast<QObject *>(m_sheet)->event(event);
            paintEdge();
            return true;
        default:
            break;
        }
    } else if (watched == m_host && m_scrim) {
        if (event->type() == QEvent::Resize)
            m_scrim->setGeometry(m_host->rect());
        // A widget added to the window later would sit above the dimming.
        else if (event->type() == QEvent::ChildAdded)
            QTimer::singleShot(0, m_scrim, &QWidget::raise);
    }
    return QObject::eventFilter(watched, event);
}

void SheetPresenter::cover(QWidget *below)
{
    const QSize size = m_sheet->size().expandedTo(below->size());
    m_sheet->setMinimumSize(m_sheet->minimumSize().expandedTo(size));
    m_sheet->setMaximumSize(m_sheet->maximumSize().expandedTo(size));
    QRect place(QPoint(), size);
    place.moveCenter(below->geometry().center());
    m_sheet->setGeometry(place);
}

void SheetPresenter::dim()
{
    QWidget *window = host();
    if (!window || m_scrim)
        return;
    m_host = window;
    m_scrim = new Scrim(window);
    m_scrim->show();
    m_scrim->raise();
    window->installEventFilter(this);
}

void SheetPresenter::undim()
{
    if (m_host)
        m_host->removeEventFilter(this);
    m_host = nullptr;
    delete m_scrim.data();
}

void SheetPresenter::paintEdge()
{
    QPainter painter(m_sheet);
    painter.setPen(oColor(OColors::sheetEdge));
    painter.drawRect(m_sheet->rect().adjusted(0, 0, -1, -1));
}
