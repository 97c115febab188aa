/*
 * Lists a card's links as rows and turns clicks into draft edits or opened pages. Control runs in
 * a circle: addLink and removeLink change the draft through the editor, the editor's draftChanged
 * calls rebuild, and rebuild makes new rows from the draft. A row changes nothing itself; it emits
 * a signal that carries no data, and the section supplies the address or index it captured for
 * that row. Opening passes an address check and then one static handler that all sections share.
 * Within a row, clicking, cursor and painting use the same text area, which depends on where the
 * remove button was placed.
 */
#include "OlvarApp/SectionLook/CardReferenceLinks.h"
#include "OlvarUI/Theme/ColorFade.h"

#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarData/CardDraft/CardPostRules.h"
#include "OlvarApp/SectionLook/InspectorPills.h"
#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QDesktopServices>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Returns a reference to a function-local static, so setUrlOpener can replace the handler in place
// and later opens use the new one. The desktop handler is created on the first call.
CardReferenceLinks::UrlOpener &opener()
{
    static CardReferenceLinks::UrlOpener open = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    return open;
}

} // namespace

void CardReferenceLinks::setUrlOpener(UrlOpener open)
{
    opener() = std::move(open);
}

bool CardReferenceLinks::openLink(const QString &url)
{
    // Checked again here, right before handing it over: only http and https with a host open.
    const std::optional<QUrl> address = CardPostRules::openableLinkURL(url);
    if (!address)
        return false;
    opener()(*address);
    return true;
}

bool CardReferenceLinks::openMailLink(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("mailto") || !url.host().isEmpty())
        return false;
    opener()(url);
    return true;
}

CardReferenceLinks::CardReferenceLinks(CardDraftEditor *editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
    , m_rows(new QVBoxLayout)
{
    setObjectName(QStringLiteral("referenceLinks"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(InspectorStyle::sectionCaption(QStringLiteral("References"), this));
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    column->addLayout(m_rows);
    auto *add = new PillButton({PillButton::Kind::Action, QStringLiteral("plus"), std::nullopt,
                                QStringLiteral("Add link"), std::nullopt},
                               this);
    add->setObjectName(QStringLiteral("addLink"));
    connect(add, &QAbstractButton::clicked, this, &CardReferenceLinks::startAddingLink);
    column->addWidget(add, 0, Qt::AlignLeft);
    // Connected before the first rebuild; from here on, rows change only in answer to this signal.
    connect(editor, &CardDraftEditor::draftChanged, this, &CardReferenceLinks::rebuild);
    rebuild();
}

// Replaces all rows instead of patching them, because each row's remove action holds its position
// in the list.
void CardReferenceLinks::rebuild()
{
    const QList<ReferenceLink> links = m_editor->draft().links;
    // Edits to other parts of the draft also arrive here. Leaving when the links are unchanged
    // keeps the existing rows, and with them their hover state, alive.
    if (links == m_shown && m_rows->count() == links.size())
        return;
    m_shown = links;
    // takeAt hands over the layout item but not its widget, so both are deleted. Taking index 0
    // until it returns null empties the layout without shifting indices.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < links.size(); ++i) {
        auto *row = new ReferenceRow(links.at(i), this);
        row->setObjectName(QStringLiteral("referenceRow-") + QString::number(i));
        // Copied into the lambda, so the click opens the address this row was built with and needs
        // no lookup in the draft.
        const QString url = links.at(i).url;
        connect(row, &ReferenceRow::openRequested, this, [url] { openLink(url); });
        // The index is right only while the list keeps its order. With links A, B, C, removing
        // index 1 leaves C at 1, and the rebuild gives C's new row that index.
        connect(row, &ReferenceRow::removeRequested, this, [this, i] { removeLink(i); });
        m_rows->addWidget(row);
    }
}

// Normalizes the typed text first and stores that form, stamped with the current UTC time. Input
// that is still no link is dropped silently. No row is added here; that is left to rebuild.
void CardReferenceLinks::addLink(const QString &typedURL, const QString &typedLabel)
{
    const QString url = CardPostRules::normalizedLinkURL(typedURL);
    // Words are no link: keeping them would show a row that never opens.
    if (!CardPostRules::isLink(url))
        return;
    const ReferenceLink link(url, typedLabel.trimmed(), CardPostRules::addedAtText(QDateTime::currentDateTimeUtc()));
    m_editor->edit([&](CardDraft &d) { d.links.append(link); });
}

void CardReferenceLinks::removeLink(qsizetype index)
{
    m_editor->edit([&](CardDraft &d) {
        // Checked inside the edit, against the list as it is at that moment, so an index that no
        // longer exists removes nothing.
        if (index >= 0 && index < d.links.size())
            d.links.removeAt(index);
    });
}

// Builds a window-modal dialog and returns as soon as it is open. The typed values come back later
// through the accepted signal, and rejecting the dialog leaves the draft untouched.
void CardReferenceLinks::startAddingLink()
{
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("linkEditor"));
    dialog->setWindowTitle(QStringLiteral("Add link"));
    dialog->setWindowModality(Qt::WindowModal);
    // Closing frees the dialog together with its fields, so nothing here keeps a pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    SheetPresenter::attach(dialog);
    auto *column = new QVBoxLayout(dialog);
    column->setSpacing(10);
    auto *title = InspectorStyle::label(QStringLiteral("Add link"), OFont::headline(), OColors::ink, dialog);
    column->addWidget(title);
    column->addWidget(InspectorStyle::label(QStringLiteral("Paste a link and an optional label."), OFont::footnote(),
                                            OColors::inkSecondary, dialog));
    auto *url = new QLineEdit(dialog);
    url->setObjectName(QStringLiteral("linkURL"));
    url->setPlaceholderText(QStringLiteral("https://\u2026"));
    auto *label = new QLineEdit(dialog);
    label->setObjectName(QStringLiteral("linkTitle"));
    label->setPlaceholderText(QStringLiteral("Label (optional)"));
    column->addWidget(url);
    column->addWidget(label);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new OButton(OButton::Style::Secondary, QStringLiteral("Cancel"), dialog);
    auto *add = new OButton(OButton::Style::Primary, QStringLiteral("Add"), dialog);
    add->setObjectName(QStringLiteral("addLink"));
    for (OButton *button : {cancel, add}) {
        button->setMinimumWidth(96);
        buttons->addWidget(button);
    }
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    connect(add, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // Return in the address field goes through the button instead of accept(), since click() does
    // nothing on a disabled button. An address that is no link therefore can't be submitted this
    // way.
    connect(url, &QLineEdit::returnPressed, add, &QAbstractButton::click);
    // "Add" waits for an address that is a link.
    const auto refresh = [url, add] {
        OButton::setEnabledFaded(add, CardPostRules::isLink(CardPostRules::normalizedLinkURL(url->text())));
    };
    connect(url, &QLineEdit::textChanged, add, refresh);
    // textChanged fires only on a change, so the button's first state has to be set by hand.
    refresh();
    column->addLayout(buttons);
    // The dialog is a child of the window, not of this section, and may outlive it. The guarded
    // pointer becomes null in that case, and the typed link is then dropped.
    QPointer<CardReferenceLinks> self(this);
    connect(dialog, &QDialog::accepted, this, [self, url, label] {
        if (self)
            self->addLink(url->text(), label->text());
    });
    dialog->resize(360, dialog->sizeHint().height());
    dialog->open();
}

// MARK: ReferenceRow

ReferenceRow::ReferenceRow(const ReferenceLink &link, QWidget *parent)
    : QWidget(parent)
    , m_link(link)
    , m_remove(new QToolButton(this))
{
    // Makes Qt deliver the hover events that event() uses for repainting and for the cursor.
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(Painting::plainToolTip(link.url));
    m_remove->setAutoRaise(true);
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setToolTip(QStringLiteral("Remove link"));
    m_remove->setAccessibleName(QStringLiteral("Remove link"));
    m_remove->setIconSize(QSize(16, 16));
    // The icon is built with a colour already resolved for the current appearance, so it has to be
    // made again when the appearance changes.
    const auto recolour = [this] {
        m_remove->setIcon(Symbols::icon(QStringLiteral("xmark.circle.fill"), oColor(OColors::inkTertiary), 16));
    };
    recolour();
    connect(&Theme::instance(), &Theme::appearanceChanged, this, recolour);
    connect(m_remove, &QToolButton::clicked, this, &ReferenceRow::removeRequested);
    setAccessibleName(link.title.isEmpty() ? link.url : link.title);
}

// Measures "Ag", which has both an ascender and a descender, so the height depends on the fonts
// and not on the link. With line heights of 17 and 13, a labelled row is 17 + 1 + 13 + 16 = 47
// high; an unlabelled one uses the floor of 20 and is 36.
QSize ReferenceRow::sizeHint() const
{
    qreal text = Painting::textSize(OFont::callout(), QStringLiteral("Ag")).height();
    if (!m_link.title.isEmpty())
        text += 1 + Painting::textSize(OFont::caption(), QStringLiteral("Ag")).height();
    return QSize(240, int(std::ceil(std::max<qreal>(text, 20))) + 16);
}

QSize ReferenceRow::minimumSizeHint() const
{
    return QSize(120, sizeHint().height());
}

// The area between icon and remove button, over the full height. It starts at 34: margin 12, icon
// slot 14, gap 8. In a very narrow row the width stops at 0 instead of turning negative.
QRectF ReferenceRow::textRect() const
{
    const qreal left = 12 + 14 + 8;
    const qreal right = m_remove->geometry().left() - 8;
    return QRectF(left, 0, std::max<qreal>(0, right - left), height());
}

void ReferenceRow::resizeEvent(QResizeEvent *)
{
    const QSize button = m_remove->sizeHint();
    // The button's right edge lands 8 from the row's edge (12 less the 4 added back). textRect
    // reads this geometry, so the text area is right only after this has run.
    m_remove->setGeometry(width() - 12 - button.width() + 4, (height() - button.height()) / 2, button.width(),
                          button.height());
}

bool ReferenceRow::event(QEvent *event)
{
    // paintEvent asks underMouse(), so entering and leaving must each trigger a repaint.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    if (event->type() == QEvent::HoverMove) {
        const auto *hover = static_cast<QHoverEvent *>(event);
        // The row is wider than its clickable part, so the hand shows only where a click would
        // open the link.
        setCursor(textRect().contains(hover->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    return QWidget::event(event);
}

void ReferenceRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Opening waits for the release, so a press can be called off by dragging away from the text
    // first.
    if (event->button() == Qt::LeftButton && textRect().contains(event->position()))
        emit openRequested();
}

void ReferenceRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovered = underMouse();
    const QRectF rect = QRectF(this->rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The hover tint drawn next is only 3% ink, so the surface goes under it to keep the row's
    // ground from showing what lies behind.
    if (hovered)
        Painting::roundedRect(painter, rect, 12, oColor(OColors::surface));
    Painting::roundedRect(painter, rect, 12,
                          hovered ? faded(oColor(OColors::ink), 0.03) : oColor(OColors::surface),
                          hovered ? faded(oColor(OColors::inkTertiary), 0.55) : oColor(OColors::hairline), 1);
    const qreal icon = Symbols::boxSize(12);
    // Centres the symbol's box in the 14-wide slot. A box of 16 would start at 12 + (14 - 16) / 2
    // = 11, and the text's left edge stays at 34 either way.
    Symbols::paint(painter, QRectF(12 + (14 - icon) / 2, rect.center().y() - icon / 2, icon, icon),
                   hovered ? QStringLiteral("arrow.up.right") : QStringLiteral("link"),
                   hovered ? oColor(OColors::ink) : oColor(OColors::inkTertiary));
    const QRectF text = textRect();
    const bool labelled = !m_link.title.isEmpty();
    const qreal first = Painting::textSize(OFont::callout(), QStringLiteral("Ag")).height();
    if (!labelled) {
        Painting::text(painter, text, m_link.url, OFont::callout(), oColor(OColors::ink));
        return;
    }
    const qreal second = Painting::textSize(OFont::caption(), QStringLiteral("Ag")).height();
    // Centres both lines as one block. In the 47-high row with lines of 17 and 13, top is 23.5 -
    // 15.5 = 8 and the address starts at 26, leaving 8 below it. These sums must match those in
    // sizeHint.
    const qreal top = text.center().y() - (first + 1 + second) / 2;
    Painting::text(painter, QRectF(text.left(), top, text.width(), first), m_link.title, OFont::callout(),
                   oColor(OColors::ink));
    Painting::text(painter, QRectF(text.left(), top + first + 1, text.width(), second), m_link.url, OFont::caption(),
                   oColor(OColors::inkTertiary));
}
