/*
 * Shows one day as a title, a line for the case without cards, and a list of chips. The
 * constructor stacks the three in a column, and setDay fills them, showing either the empty line
 * or the chips. The panel keeps no copy of the day: its accessors read back from the child
 * widgets.
 */
#include "OlvarApp/Calendar/CalendarDayPanel.h"

#include "OlvarApp/Calendar/BoardCalendarState.h"
#include "OlvarApp/Calendar/CalendarChipList.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QVBoxLayout>

CalendarDayPanel::CalendarDayPanel(BoardCalendarState *state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_title(plainLabel(QString(), OFont::subheadline(), this))
    , m_empty(plainLabel(QString(), OFont::footnote(), this))
    , m_chips(new CalendarChipList(state, CalendarChipList::Flow::Vertical, this))
{
    m_empty->setWordWrap(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(6);
    column->addWidget(m_title);
    column->addWidget(m_empty);
    column->addWidget(m_chips);
}

QString CalendarDayPanel::dayTitle(const QDate &date)
{
    // The locale's long date without its year: what stays once the year and its separators go.
    QString format = QLocale().dateFormat(QLocale::LongFormat);
    // Takes the year with the separators on both sides of it. "dddd, MMMM d, yyyy" loses ", yyyy"
    // and becomes "dddd, MMMM d". A year in the middle leaves one space behind, so its neighbours
    // don't run together.
    static const QRegularExpression year(QStringLiteral("[,\\s./-]*y+[,\\s./-]*"));
    const QRegularExpressionMatch match = year.match(format);
    if (match.hasMatch()) {
        const bool atEnd = match.capturedEnd() == format.size();
        const bool atStart = match.capturedStart() == 0;
        format.replace(match.capturedStart(), match.capturedLength(), atEnd || atStart ? QString() : QStringLiteral(" "));
    }
    return QLocale().toString(date, format.trimmed());
}

void CalendarDayPanel::setDay(const QString &dayKey, const QList<CardCalendarEntry> &entries)
{
    const std::optional<QDateTime> start = DateKey::date(dayKey, BoardCalendarState::zone());
    // A key that doesn't parse as a date is shown as it stands.
    m_title->setText(start ? dayTitle(start->toTimeZone(BoardCalendarState::zone().timeZone).date()) : dayKey);
    tint(m_title, OColors::ink);
    const bool canEdit = m_state && m_state->canEdit();
    m_empty->setText(entries.isEmpty() ? (canEdit ? QStringLiteral("Nothing due. Hold a card in the tray to move it here.")
                                                  : QStringLiteral("Nothing due."))
                                       : QString());
    m_empty->setVisible(entries.isEmpty());
    tint(m_empty, OColors::inkTertiary);
    m_chips->setVisible(!entries.isEmpty());
    m_chips->setEntries(entries);
    m_chips->setAccessibleName(m_title->text());
}

QString CalendarDayPanel::title() const
{
    return m_title->text();
}

// isHidden reports the label's own flag, so the answer is right even before the panel is on
// screen.
QString CalendarDayPanel::emptyText() const
{
    return m_empty->isHidden() ? QString() : m_empty->text();
}
