/*
 * Shows how many comment threads of the current card are open and opens the sheet that lists them.
 * The count is not kept: painting, sizing and clicking ask store() again, and it answers only
 * while the store's card ID matches the current card. followStore() moves the signal connections
 * when the features model reports new stores, and refresh() turns the store's state into
 * visibility, size and accessible name. sizeFor(), titleRect() and paintEvent() rest on the same
 * insets, so a change to one must be made in all three.
 */
#include "OlvarApp/ScriptComments/CardScriptCommentsButton.h"

#include "OlvarApp/ScriptComments/CardScriptCommentsSheet.h"
#include "OlvarApp/ScriptComments/ScriptCommentsTexts.h"
#include "OlvarApp/Services/CardModes.h"

#include "OlvarData/AuthSession/AuthSession.h"
#include "OlvarData/CardDraft/CardFeatureAccess.h"
#include "OlvarData/CardDraft/CardFeaturesModel.h"
#include "OlvarData/ScriptComments/CardScriptCommentsStore.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QPainter>

#include <cmath>

namespace {

constexpr qreal commentsSymbolSide = 13;
constexpr qreal gap = 5;
constexpr QSizeF padding(10, 5);

// The outline is stroked inside the pill's edge, half a pixel in on every side.
constexpr qreal outlineInset = 0.5;

QRectF outlineOf(const QRectF &pill)
{
    return pill.adjusted(outlineInset, outlineInset, -outlineInset, -outlineInset);
}

} // namespace

QFont CardScriptCommentsButton::titleFont()
{
    QFont font = OFont::caption();
    font.setWeight(QFont::Medium);
    return font;
}

// A title 80 wide and 14 high gives a width of 2 * (0.5 + 10) + 13 + 5 + 80 = 119 and a height of
// 2 * (0.5 + 5) + 14 = 25.
QSize CardScriptCommentsButton::sizeFor(const QString &title)
{
    // The outline's inset is room the title cannot use.
    const QSizeF text = Painting::textSize(titleFont(), title);
    return QSize(int(std::ceil(2 * (outlineInset + padding.width()) + commentsSymbolSide + gap + text.width())),
                 int(std::ceil(2 * (outlineInset + padding.height()) + std::max(text.height(), commentsSymbolSide))));
}

// The inverse of sizeFor(): in a pill 119 wide the title runs from 0.5 + 10 + 13 + 5 = 28.5 to 119
// - 10.5 = 108.5, which is the 80 it was measured at.
QRectF CardScriptCommentsButton::titleRect(const QRectF &pill)
{
    const QRectF content
        = outlineOf(pill).adjusted(padding.width(), padding.height(), -padding.width(), -padding.height());
    return content.adjusted(commentsSymbolSide + gap, 0, 0, 0);
}

CardScriptCommentsButton::CardScriptCommentsButton(Inputs inputs, QWidget *parent)
    : QAbstractButton(parent)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("scriptCommentsButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &CardScriptCommentsButton::openSheet);
    if (m_inputs.features)
        connect(m_inputs.features, &CardFeaturesModel::storesChanged, this, &CardScriptCommentsButton::followStore);
    // The signal tells only of later changes, so a store that is already there is taken up by
    // hand.
    followStore();
}

// A store of another card counts as none, so its count cannot appear on this card while the two
// inputs are out of step. A result that is not null also proves that the card function is set,
// which openSheet() relies on.
CardScriptCommentsStore *CardScriptCommentsButton::store() const
{
    CardScriptCommentsStore *comments = m_inputs.features ? m_inputs.features->comments() : nullptr;
    if (!comments || !m_inputs.card || comments->cardID() != m_inputs.card().id)
        return nullptr;
    return comments;
}

CardScriptCommentsSheet *CardScriptCommentsButton::sheet() const
{
    return m_sheet;
}

qint64 CardScriptCommentsButton::openCount() const
{
    CardScriptCommentsStore *comments = store();
    return comments ? comments->openCount() : 0;
}

QString CardScriptCommentsButton::title() const
{
    return ScriptCommentsTexts::buttonTitle(openCount());
}

void CardScriptCommentsButton::followStore()
{
    CardScriptCommentsStore *comments = store();
    // Connections change only when the store does; otherwise each storesChanged would connect
    // refresh() once more to the same store.
    if (comments != m_followed) {
        if (m_followed)
            disconnect(m_followed, nullptr, this, nullptr);
        m_followed = comments;
        if (comments) {
            connect(comments, &CardScriptCommentsStore::isLoadedChanged, this, &CardScriptCommentsButton::refresh);
            connect(comments, &CardScriptCommentsStore::isUnavailableChanged, this,
                    &CardScriptCommentsButton::refresh);
            connect(comments, &CardScriptCommentsStore::commentsChanged, this, &CardScriptCommentsButton::refresh);
            connect(comments, &QObject::destroyed, this, &CardScriptCommentsButton::refresh);
        }
    }
    // Runs even when the store stayed the same, because its state may differ from what the pill
    // last showed.
    refresh();
}

void CardScriptCommentsButton::refresh()
{
    CardScriptCommentsStore *comments = store();
    // A count of zero does not hide the pill; only a store that is absent, not loaded yet or
    // unavailable does.
    const bool shown = comments && comments->isLoaded() && !comments->isUnavailable();
    setAccessibleName(ScriptCommentsTexts::buttonAccessibleName(openCount()));
    updateGeometry();
    update();
    setVisible(shown);
}

void CardScriptCommentsButton::openSheet()
{
    CardScriptCommentsStore *comments = store();
    // This method is public, so it repeats the conditions of refresh() instead of relying on the
    // pill being hidden. m_sheet clears itself once the sheet is deleted, which allows the next
    // one to open.
    if (!comments || !comments->isLoaded() || comments->isUnavailable() || m_sheet)
        return;
    const PlannerCard card = m_inputs.card();
    const CardFeatureAccess access = m_inputs.session ? CardFeatureAccess::resolve(card, *m_inputs.session)
                                                      : CardFeatureAccess::resolve(card, {}, true);
    m_sheet = new CardScriptCommentsSheet(comments, card, access, m_inputs.openURL, window());
    // open() below returns at once and nobody waits for the sheet, so it has to delete itself when
    // it closes.
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->setWindowModality(Qt::WindowModal);
    // The sheet lives on the window but reads the card's comments: it closes with the card.
    if (CardModes *modes = CardModes::of(this)) {
        // The callback holds a guarded pointer to the sheet and not the button, so it still works
        // when either has gone before the card closes.
        const QPointer<CardScriptCommentsSheet> sheet = m_sheet.data();
        modes->track(sheet, QStringLiteral("Comments"), [sheet] {
            if (sheet)
                sheet->close();
        });
    }
    m_sheet->open();
}

QSize CardScriptCommentsButton::sizeHint() const
{
    return sizeFor(title());
}

void CardScriptCommentsButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    const bool open = openCount() >= 1;
    const QColor ink = oColor(open ? OColors::ink : OColors::inkSecondary);
    const QRectF bounds = outlineOf(rect());
    Painting::capsule(painter, bounds, oColor(OColors::surface), oColor(open ? OColors::inkTertiary : OColors::hairline),
                      1);
    const QRectF content = bounds.adjusted(padding.width(), padding.height(), -padding.width(), -padding.height());
    Symbols::paint(painter, QRectF(content.left(), content.center().y() - commentsSymbolSide / 2, commentsSymbolSide, commentsSymbolSide),
                   QStringLiteral("text.bubble"), ink);
    // titleRect() takes the full rectangle and insets it itself; passing `bounds` would apply the
    // outline's inset twice.
    Painting::text(painter, titleRect(rect()), title(), titleFont(), ink);
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, bounds, bounds.height() / 2);
}
