/*
 * Shows a fee behind its currency symbol and turns typed text into a committed amount. Return and
 * loss of focus both lead to commit, which parses the text and emits a signal; m_amount itself
 * stays as it was until the owner calls setAmount. setAmount and setCurrency end in showAmount,
 * which fills whichever of the two widgets, field or label, the constructor made.
 */
#include "OlvarApp/Deals/FeeField.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarCore/Rules/DealRules.h"
#include "OlvarUI/Components/OFieldFrame.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

QFont figures()
{
    QFont font = OFont::headline();
    return font;
}

QString symbolOf(DealCurrency currency)
{
    return currency == DealCurrency::Usd ? QStringLiteral("$") : QStringLiteral("\u20b9");
}

} // namespace

FeeField::FeeField(std::optional<double> amount, DealCurrency currency, bool editable, QWidget *parent)
    : QWidget(parent)
    , m_amount(amount)
    , m_currency(currency)
    , m_editable(editable)
{
    auto *inner = new QWidget(this);
    // 120 inside plus the 10 passed to the frame for the left and the right makes 140 in all.
    inner->setMinimumWidth(140 - 20);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_symbol = InspectorStyle::label(symbolOf(currency), OFont::headline(), OColors::inkSecondary, inner);
    row->addWidget(m_symbol);
    if (editable) {
        m_field = new QLineEdit(inner);
        m_field->setObjectName(QStringLiteral("feeField"));
        m_field->setFrame(false);
        m_field->setPlaceholderText(QStringLiteral("Fee, e.g. 50k"));
        m_field->setAccessibleName(QStringLiteral("Fee"));
        m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
        InspectorStyle::dress(m_field, figures(), OColors::ink);
        m_field->installEventFilter(this);
        connect(m_field, &QLineEdit::returnPressed, this, &FeeField::commit);
        row->addWidget(m_field, 1);
    } else {
        m_text = InspectorStyle::label(QString(), figures(), OColors::ink, inner);
        m_text->setObjectName(QStringLiteral("feeText"));
        row->addWidget(m_text, 1);
    }
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new OFieldFrame(inner, QMargins(10, 7, 10, 7), 9, this));
    // Comes last: it writes to the symbol and to the field or label made above.
    showAmount();
}

QString FeeField::symbolText() const
{
    return m_symbol->text();
}

QString FeeField::draft() const
{
    return m_field ? m_field->text() : QString();
}

bool FeeField::isFocused() const
{
    return m_field && m_field->hasFocus();
}

void FeeField::showAmount()
{
    m_symbol->setText(symbolOf(m_currency));
    if (m_field) {
        // A focused field keeps its draft, so an amount or currency that arrives meanwhile does
        // not overwrite what the user is typing.
        if (!isFocused())
            m_field->setText(DealRules::feeFieldValue(m_amount, m_currency));
        return;
    }
    if (!m_amount) {
        m_text->setText(QStringLiteral("Not agreed yet"));
        InspectorStyle::dress(m_text, figures(), OColors::inkTertiary);
        return;
    }
    // The symbol already stands before the figure.
    m_text->setText(DealRules::formatMoney(*m_amount, m_currency).remove(symbolOf(m_currency)));
    InspectorStyle::dress(m_text, figures(), OColors::ink);
}

void FeeField::setAmount(const std::optional<double> &amount)
{
    if (amount == m_amount)
        return;
    m_amount = amount;
    showAmount();
}

void FeeField::setCurrency(DealCurrency currency)
{
    if (currency == m_currency)
        return;
    m_currency = currency;
    showAmount();
}

// Compares the parsed text with m_amount and emits only when they differ. Until the owner has
// answered with setAmount, committing the same figure again emits again.
void FeeField::commit()
{
    if (!m_field)
        return;
    const DealRules::FeeInput input = DealRules::parseFee(m_field->text());
    switch (input.kind) {
    case DealRules::FeeInput::Kind::Empty:
        if (m_amount)
            emit committed(std::nullopt);
        return;
    case DealRules::FeeInput::Kind::Invalid:
        emit invalid();
        // The rejected draft gives way to the last set amount.
        m_field->setText(DealRules::feeFieldValue(m_amount, m_currency));
        return;
    case DealRules::FeeInput::Kind::Amount:
        if (!m_amount || *m_amount != input.amount)
            emit committed(input.amount);
        // Written here directly because showAmount skips a focused field, and after Return the
        // focus is still inside. It also runs for an unchanged fee: with 50000 set, typing "50k"
        // emits nothing but is still reformatted.
        m_field->setText(DealRules::feeFieldValue(input.amount, m_currency));
        return;
    }
}

bool FeeField::eventFilter(QObject *watched, QEvent *event)
{
    // The base filter's result is returned after the commit, so the line edit still handles its
    // own focus event.
    if (watched == m_field && event->type() == QEvent::FocusOut)
        commit();
    return QWidget::eventFilter(watched, event);
}
