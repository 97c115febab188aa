/*
 * Builds a one-line task entry in either of two forms, decided by the constructor used. In the
 * entry form, typing runs refresh() to update the buttons, and submit() takes the trimmed title,
 * empties the field and passes the title to the add routine. The routine's callback then either
 * leaves things alone or puts the title or its name back in view. The tap form creates only a
 * button, so m_field stays null there, and the text and focus methods test it before use.
 */
#include "OlvarUI/Components/QuickAddField.h"

#include "OlvarCore/Text/UnicodeText.h"
#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The rounded surface row behind the entry, bordered in ink while the field has focus.
class EntryRow : public QWidget
{
public:
    // The callback is asked at each paint and the answer is not stored, so a change of focus shows
    // only once something calls update() on the row.
    EntryRow(QWidget *parent, std::function<bool()> focused)
        : QWidget(parent)
        , m_focused(std::move(focused))
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor border = oColor(m_focused() ? OColors::ink : OColors::hairline);
        if (m_focused())
            border.setAlphaF(0.45f);
        Painting::roundedRect(painter, rect(), 12, oColor(OColors::surface), border, 1);
    }

private:
    std::function<bool()> m_focused;
};

// The tap form: the same row as one button.
class TapRow : public QAbstractButton
{
public:
    TapRow(const QString &placeholder, QWidget *parent)
        : QAbstractButton(parent)
    {
        setText(placeholder);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Add a task"));
        setAccessibleDescription(QStringLiteral("Opens the new task screen"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(OFont::body());
        // The first three numbers add up to 46, the left edge of the text in paintEvent(), and 12
        // is its right margin. The height is at least 32 + 16 = 48, the same as the entry form's
        // minimum.
        return {int(16 + 22 + 8 + metrics.horizontalAdvance(text()) + 12), int(std::max(32.0, metrics.height()) + 16)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        Painting::roundedRect(painter, rect(), 12, oColor(OColors::surface), oColor(OColors::hairline), 1);
        Symbols::paint(painter, QRectF(16, height() / 2.0 - 11, 22, 22), QStringLiteral("plus.circle.fill"),
                       oColor(OColors::ink));
        Painting::text(painter, QRectF(46, 0, width() - 46 - 12, height()), text(), OFont::body(),
                       oColor(OColors::inkTertiary));
        if (Painting::showsFocusRing(*this))
            Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 12);
    }
};

QString trimmed(const QString &text)
{
    return UnicodeText::trimmed(text);
}

} // namespace

QuickAddField::QuickAddField(const QString &placeholder, AddRoutine onAdd, QWidget *parent)
    : QWidget(parent)
    , m_onAdd(std::move(onAdd))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // The row is created before the field, so the callback has to cope with m_field still being
    // null.
    m_row = new EntryRow(this, [this] { return m_field && m_field->hasFocus(); });
    m_row->setMinimumHeight(32 + 16);
    auto *row = new QHBoxLayout(m_row);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(8);

    OSymbolButton::Look plusLook;
    plusLook.symbol = QStringLiteral("plus.circle.fill");
    plusLook.symbolSize = 22;
    m_plus = new OSymbolButton(plusLook, m_row);
    m_field = new QLineEdit(m_row);
    m_field->setPlaceholderText(placeholder);
    m_field->setFrame(false);
    m_field->setFont(OFont::body());
    // The row's border already shows the focus, so the native macOS ring is turned off.
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_field->setAccessibleName(QStringLiteral("Task title"));
    m_field->setAccessibleDescription(QStringLiteral("Enter a task, then tap Add or press return"));
    // The row paints the focus border but gets no focus events itself; eventFilter() watches the
    // field for it.
    m_field->installEventFilter(this);
    OCapsuleButton::Look addLook;
    addLook.font = OFont::system(14, QFont::DemiBold);
    m_add = new OCapsuleButton(QStringLiteral("Add"), addLook, m_row);
    m_add->setAccessibleName(QStringLiteral("Add task"));
    row->addWidget(m_plus);
    row->addWidget(m_field, 1);
    row->addWidget(m_add);

    m_failure = new QLabel(this);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setFont(OFont::caption());
    m_failure->setIndent(4);
    m_failure->setWordWrap(true);
    m_failure->hide();

    column->addWidget(m_row);
    column->addWidget(m_failure);

    // With a blank field submit() would take the focus away, so the plus button checks first and
    // puts the cursor in the field instead.
    connect(m_plus, &QAbstractButton::clicked, this, [this] {
        if (canSubmit())
            submit();
        else
            setFieldFocused(true);
    });
    connect(m_add, &QAbstractButton::clicked, this, &QuickAddField::submit);
    connect(m_field, &QLineEdit::returnPressed, this, &QuickAddField::submit);
    // Refreshing comes before the signal, so listeners find the Add button already matching the
    // new text.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        refresh();
        emit textChanged(text);
    });
    connect(&Theme::instance(), &Theme::appearanceChanged, this, &QuickAddField::refresh);
    // No text change has happened yet, so this first call hides the Add button and sets the
    // colours.
    refresh();
}

QuickAddField::QuickAddField(const QString &placeholder, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_tapButton = new TapRow(placeholder, this);
    column->addWidget(m_tapButton);
    connect(m_tapButton, &QAbstractButton::clicked, this, [this] {
        if (m_onTap)
            m_onTap();
    });
}

QString QuickAddField::text() const
{
    return m_field ? m_field->text() : QString();
}

void QuickAddField::setText(const QString &text)
{
    // Setting an equal text would still move the cursor to the end and drop the undo history, so
    // it is skipped.
    if (m_field && m_field->text() != text)
        m_field->setText(text);
}

bool QuickAddField::isFieldFocused() const
{
    return m_field && m_field->hasFocus();
}

void QuickAddField::setFieldFocused(bool focused)
{
    if (!m_field)
        return;
    if (focused)
        m_field->setFocus(Qt::OtherFocusReason);
    else if (m_field->hasFocus())
        m_field->clearFocus();
}

bool QuickAddField::canSubmit() const
{
    // False for a title of spaces only, and in the tap form, where text() is empty.
    return !trimmed(text()).isEmpty();
}

QString QuickAddField::failureText() const
{
    // The label keeps its old text after being hidden, so the flag decides whether there is a
    // failure. It is also never set in the tap form, where the label is null.
    return m_failed ? m_failure->text() : QString();
}

QString QuickAddField::failureLine(const std::optional<QString> &lostTitle)
{
    // No title means submit() has just put it back into the field, which is what "still here"
    // refers to.
    if (!lostTitle)
        return QStringLiteral("Couldn't add that task — it's still here, try again.");
    // The field holds something newer, so the failed title is not in it: name it instead.
    return QStringLiteral("Couldn't add “%1” — try again.").arg(*lostTitle);
}

void QuickAddField::showFailure(const std::optional<QString> &lostTitle)
{
    m_failed = true;
    m_failure->setText(failureLine(lostTitle));
    m_failure->show();
}

void QuickAddField::submit()
{
    const QString title = trimmed(text());
    if (title.isEmpty()) {
        // A blank entry such as three spaces is wiped and the focus given up. A failure line from
        // an earlier title stays, since this returns before it is hidden.
        setText(QString());
        setFieldFocused(false);
        return;
    }
    // The field and the old failure are cleared before the routine runs, because it may call back
    // at once: clearing afterwards would wipe the restored title and hide the new failure line.
    setText(QString());
    m_failed = false;
    m_failure->hide();
    if (!m_onAdd)
        return;
    // The callback may come after this widget is destroyed; the QPointer is null by then and the
    // result is dropped.
    QPointer<QuickAddField> self(this);
    m_onAdd(title, [self, title](bool added) {
        if (!self || added)
            return;
        // If "Buy milk" fails while the field already holds "Call Sam", the newer text stays and
        // the line names "Buy milk". Spaces alone count as empty and are replaced by the failed
        // title.
        if (trimmed(self->text()).isEmpty()) {
            self->setText(title);
            self->showFailure(std::nullopt);
        } else {
            self->showFailure(title);
        }
    });
}

void QuickAddField::setPlaceholder(const QString &placeholder)
{
    // Does nothing in the tap form, whose button keeps the text it was built with.
    if (m_field)
        m_field->setPlaceholderText(placeholder);
}

QString QuickAddField::placeholder() const
{
    return m_field ? m_field->placeholderText() : QString();
}

void QuickAddField::refresh()
{
    if (!m_field)
        return;
    m_add->setVisible(canSubmit());
    m_plus->setAccessibleName(canSubmit() ? QStringLiteral("Add task") : QStringLiteral("Write a task"));
    // Each palette is copied, changed and set again, so the roles not named here keep their
    // colours.
    QPalette fieldPalette = m_field->palette();
    fieldPalette.setColor(QPalette::Text, oColor(OColors::ink));
    fieldPalette.setColor(QPalette::PlaceholderText, oColor(OColors::inkTertiary));
    m_field->setPalette(fieldPalette);
    QPalette failurePalette = m_failure->palette();
    failurePalette.setColor(QPalette::WindowText, oColor(OColors::priorityHigh));
    m_failure->setPalette(failurePalette);
    // The row looks up its colours while painting, so a repaint is enough after a change of
    // appearance.
    m_row->update();
}

bool QuickAddField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_row->update();
    // The event is only observed: the base filter lets it through, so the field still handles its
    // own focus change.
    return QWidget::eventFilter(watched, event);
}

void QuickAddField::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}
