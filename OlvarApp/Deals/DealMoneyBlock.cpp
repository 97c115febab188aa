/*
 * Draws the fee, currency, payment status, due day and invoice button, and turns each edit into a
 * patch for the deal store. showDeal() is the way in: it builds the widgets when the right to edit
 * differs from the one they were built for, then fills them and keeps copies of the deal and
 * payment. Edits leave through send() and do not touch those copies, so the block shows a new
 * payment once showDeal() is called with it. The invoice address is made from the same copies.
 */
#include "OlvarApp/Deals/DealMoneyBlock.h"

#include "OlvarApp/SectionLook/CardReferenceLinks.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Checklist/ChecklistSectionParts.h"
#include "OlvarApp/Deals/DealSectionRules.h"
#include "OlvarApp/Deals/FeeField.h"
#include "OlvarApp/Deals/OptionalDayField.h"
#include "OlvarCore/Json/RawEnum.h"
#include "OlvarData/CardDeals/CardDealStore.h"
#include "OlvarUI/Components/Hairline.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PaymentStatusPill.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Any currency other than USD is shown as INR, here and in the menu text.
QString currencyCode(DealCurrency currency)
{
    return currency == DealCurrency::Usd ? QStringLiteral("USD") : QStringLiteral("INR");
}

QString currencyItem(DealCurrency currency)
{
    return currency == DealCurrency::Usd ? QStringLiteral("USD ($)") : QStringLiteral("INR (\u20b9)");
}

} // namespace

// The pill is a child that draws the status, while the button supplies the click, the keyboard
// focus and the accessible name.
PaymentStatusButton::PaymentStatusButton(DealPaymentStatus status, QWidget *parent)
    : QAbstractButton(parent)
    , m_pill(new PaymentStatusPill(status, this))
{
    // Without this the pill, which covers the button, would receive the mouse presses and the
    // button would not be clicked.
    m_pill->setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Payment status"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pill->move(0, 0);
    // No layout manages the pill, so its size is set by hand here and after every status change.
    m_pill->resize(m_pill->sizeHint());
}

void PaymentStatusButton::setStatus(DealPaymentStatus status)
{
    m_pill->setStatus(status);
    m_pill->resize(m_pill->sizeHint());
    // The size policy is fixed, so the surrounding layout takes the width from sizeHint() and must
    // be told that it changed with the new text.
    updateGeometry();
}

QSize PaymentStatusButton::sizeHint() const
{
    return m_pill->sizeHint();
}

void PaymentStatusButton::paintEvent(QPaintEvent *)
{
    if (!Painting::showsFocusRing(*this))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps a one-pixel line inside the widget. A height of 22 gives a box 21
    // high and a radius of 10.5, which makes the ends fully round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    Painting::focusRing(painter, box, box.height() / 2);
}

// Only the empty outer column is made here. The fee, status and due widgets do not exist until the
// first showDeal(), so their accessors return null before that.
DealMoneyBlock::DealMoneyBlock(Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("dealMoneyBlock"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
}

// The pill sits inside the button when money can be edited and stands alone when it cannot; before
// the first build the result is null.
PaymentStatusPill *DealMoneyBlock::statusPill() const
{
    return m_statusButton ? m_statusButton->pill() : m_pill;
}

void DealMoneyBlock::build(bool canEditMoney)
{
    // Deletion waits for the event loop, because a rebuild may be reached from a signal of one of
    // these widgets. Hiding the old body keeps it from showing beside the new one until then.
    if (m_body) {
        m_body->hide();
        m_body->deleteLater();
    }
    m_builtEditable = canEditMoney;
    // These four exist in only one of the two variants. Clearing them keeps them from pointing
    // into the old body, and showDeal() tests them to see what was built. The fee and due fields
    // are replaced in both variants.
    m_currency = nullptr;
    m_statusButton = nullptr;
    m_pill = nullptr;
    m_invoice = nullptr;
    m_body = new QWidget(this);
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new Hairline(m_body));

    auto *header = new QHBoxLayout;
    header->setSpacing(5);
    QFont lock;
    lock.setPixelSize(9);
    header->addWidget(new SymbolLabel(QStringLiteral("lock.fill"), QString(), lock, OColors::inkTertiary, m_body));
    header->addWidget(InspectorStyle::label(QStringLiteral("Fee and payment"), OFont::caption(), OColors::inkSecondary, m_body));
    header->addStretch(1);
    header->addWidget(InspectorStyle::label(QStringLiteral("Only owners, admins and managers see this"), OFont::caption(),
                                            OColors::inkTertiary, m_body));
    column->addLayout(header);

    auto *feeRow = new QHBoxLayout;
    feeRow->setSpacing(8);
    // The starting values here and below are placeholders, which showDeal() replaces straight
    // after the build.
    m_fee = new FeeField(std::nullopt, DealCurrency::Inr, canEditMoney, m_body);
    connect(m_fee, &FeeField::committed, this, [this](const std::optional<double> &amount) {
        CardDealsRepository::PaymentPatch patch;
        // An emptied fee is sent as an explicit clear, so it differs from a patch that does not
        // mention the fee.
        patch.feeAmount = amount ? FieldUpdate<double>::set(*amount) : FieldUpdate<double>::clear();
        send(patch);
    });
    connect(m_fee, &FeeField::invalid, this, [this] {
        // Text that is not a fee sends no patch; the message goes to the store as its last error.
        if (CardDealStore *store = m_inputs.store())
            store->setLastError(QStringLiteral("That isn\u2019t a fee. Try 50000, 50k or 1.5L."));
    });
    feeRow->addWidget(m_fee);
    if (canEditMoney) {
        m_currency = new ChecklistCapsuleButton({QString(), 0, QStringLiteral("INR"),
                                                 InspectorStyle::weighted(OFont::caption(), QFont::DemiBold),
                                                 OColors::inkSecondary, OColors::paper, {9, 6}},
                                                m_body);
        m_currency->setObjectName(QStringLiteral("currencyMenu"));
        m_currency->setAccessibleName(QStringLiteral("Currency"));
        connect(m_currency, &QAbstractButton::clicked, this, [this] {
            QMenu *menu = currencyMenu(this);
            // popup() returns at once, so the menu has to outlive this handler and delete itself
            // when it closes. The menu functions leave this to their caller.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // The point (0, height) is the button's lower left corner, so the menu opens just
            // below it.
            menu->popup(m_currency->mapToGlobal(QPoint(0, m_currency->height())));
        });
        feeRow->addWidget(m_currency);
    }
    feeRow->addStretch(1);
    column->addLayout(feeRow);

    auto *paymentRow = new QHBoxLayout;
    paymentRow->setSpacing(16);
    // Editors get a button that opens the status menu; others get the bare pill, which has no
    // click handler.
    if (canEditMoney) {
        m_statusButton = new PaymentStatusButton(DealPaymentStatus::NotInvoiced, m_body);
        connect(m_statusButton, &QAbstractButton::clicked, this, [this] {
            QMenu *menu = statusMenu(this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_statusButton->mapToGlobal(QPoint(0, m_statusButton->height())));
        });
        paymentRow->addWidget(m_statusButton, 0, Qt::AlignBottom);
    } else {
        m_pill = new PaymentStatusPill(DealPaymentStatus::NotInvoiced, m_body);
        paymentRow->addWidget(m_pill, 0, Qt::AlignBottom);
    }
    m_due = new OptionalDayField({QStringLiteral("Payment due"), false}, std::nullopt, canEditMoney, m_body);
    connect(m_due, &OptionalDayField::changed, this, [this](const std::optional<QString> &day) {
        CardDealsRepository::PaymentPatch patch;
        // Removing the day is sent as a clear, in the same way as an emptied fee.
        patch.paymentDueOn = day ? FieldUpdate<QString>::set(*day) : FieldUpdate<QString>::clear();
        send(patch);
    });
    paymentRow->addWidget(m_due);
    paymentRow->addStretch(1);
    column->addLayout(paymentRow);

    if (canEditMoney) {
        m_invoice = new ChecklistCapsuleButton({QStringLiteral("doc.text"), 11, QStringLiteral("Create invoice \u2197"),
                                                InspectorStyle::weighted(OFont::caption(), QFont::Medium), OColors::ink,
                                                OColors::paper, {10, 6}},
                                               m_body);
        m_invoice->setObjectName(QStringLiteral("createInvoice"));
        m_invoice->setAccessibleName(QStringLiteral("Create invoice"));
        m_invoice->setToolTip(QStringLiteral("Opens a new invoice on the Olvar website, filled in from this sponsorship."));
        connect(m_invoice, &QAbstractButton::clicked, this, &DealMoneyBlock::openInvoice);
        column->addWidget(m_invoice, 0, Qt::AlignLeft);
    }
    layout()->addWidget(m_body);
}

void DealMoneyBlock::showDeal(const CardDeal &deal, const std::optional<CardDealPayment> &payment,
                          const CardFeatureAccess &access)
{
    // The built state is empty at first and an empty optional differs from both true and false, so
    // the first call always builds. Later calls rebuild only when the right to edit changes, which
    // keeps the widgets in place on ordinary refreshes.
    if (m_builtEditable != access.canEditMoney)
        build(access.canEditMoney);
    m_deal = deal;
    m_payment = payment;
    // A deal may have no payment yet. It is then drawn as INR, not invoiced, with no fee and no
    // due day.
    const DealCurrency currency = payment ? payment->currency : DealCurrency::Inr;
    const DealPaymentStatus status = payment ? payment->paymentStatus : DealPaymentStatus::NotInvoiced;
    m_fee->setCurrency(currency);
    m_fee->setAmount(payment ? payment->feeAmount : std::nullopt);
    // The button is missing in the read-only variant, and its look is replaced only when the code
    // differs.
    if (m_currency && m_currency->look().text != currencyCode(currency)) {
        auto look = m_currency->look();
        look.text = currencyCode(currency);
        m_currency->setLook(look);
        m_currency->setAccessibleName(QStringLiteral("Currency"));
    }
    if (m_statusButton)
        m_statusButton->setStatus(status);
    if (m_pill)
        m_pill->setStatus(status);
    m_due->setDay(payment ? payment->paymentDueOn : std::nullopt);
    // The button is hidden, not removed, so it can return without a rebuild when the status moves
    // from paid to another one.
    if (m_invoice)
        m_invoice->setVisible(DealSectionRules::showsInvoiceButton(access.canEditMoney, payment));
}

// Each call makes a new menu owned by the parent. An action sends a patch that sets the currency
// alone and leaves the fee amount out.
QMenu *DealMoneyBlock::currencyMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (const DealCurrency currency : {DealCurrency::Inr, DealCurrency::Usd}) {
        // The current currency is offered too: choosing it sends it again.
        menu->addAction(currencyItem(currency), this, [this, currency] {
            CardDealsRepository::PaymentPatch patch;
            patch.currency = currency;
            send(patch);
        });
    }
    return menu;
}

QMenu *DealMoneyBlock::statusMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (const DealPaymentStatus status : {DealPaymentStatus::NotInvoiced, DealPaymentStatus::Invoiced, DealPaymentStatus::Paid}) {
        menu->addAction(PaymentStatusPill::text(status), this, [this, status] {
            CardDealsRepository::PaymentPatch patch;
            patch.paymentStatus = status;
            send(patch);
        });
    }
    return menu;
}

// The store is asked for at the moment of sending, not kept from the build. Without a store the
// edit is dropped.
void DealMoneyBlock::send(const CardDealsRepository::PaymentPatch &patch)
{
    if (CardDealStore *store = m_inputs.store())
        store->updatePayment(patch);
}

// The link uses the deal and payment last given to showDeal(), so a fee still being typed is not
// in it. Title and base address are asked for on each call.
std::optional<QUrl> DealMoneyBlock::invoiceURL() const
{
    const QString item = DealRules::invoiceLine(m_inputs.cardTitle(), m_deal.brandName, m_deal.deliverables);
    return DealRules::invoicePrefillURL(m_inputs.invoiceBase(), m_deal.brandName, m_deal.contactEmail, item,
                                        m_payment ? m_payment->feeAmount : std::nullopt,
                                        m_payment ? m_payment->currency : DealCurrency::Inr);
}

void DealMoneyBlock::openInvoice()
{
    // Checked again by the one opener: only an http(s) page with a host opens.
    if (const std::optional<QUrl> url = invoiceURL())
        CardReferenceLinks::openLink(url->toString(QUrl::FullyEncoded));
}
