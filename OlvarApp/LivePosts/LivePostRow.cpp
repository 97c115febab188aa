/*
 * Builds one row for a published post from the inputs given at construction: a top line with
 * platform, link and remove control, then the count cells with the daily views line, then a status
 * line. The constructor does all of this and nothing here updates a built row, so a changed post,
 * right or removal state needs a new one. LivePostsSectionRules decides which days and which
 * status text appear, while labels and compact counts come from LivePostRules. Clicks leave as
 * signals carrying the stored post or its URL; the row itself opens and removes nothing.
 */
#include "OlvarApp/LivePosts/LivePostRow.h"

#include "OlvarApp/Account/AccountForm.h"
#include "OlvarApp/Checklist/ChecklistSectionParts.h"
#include "OlvarApp/LivePosts/LivePostsSectionRules.h"
#include "OlvarApp/LivePosts/Sparkline.h"
#include "OlvarCore/Rules/LivePostRules.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The hint and the painting both reserve these two widths, so a button at its hinted size has room
// for label, gap and arrow.
constexpr qreal arrowBox = 9;
constexpr qreal arrowGap = 4;

} // namespace

PostLinkButton::PostLinkButton(const QString &label, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PostLinkButton::sizeHint() const
{
    const QSizeF label = Painting::textSize(OFont::callout(), text());
    // Rounded up, since cutting the fraction off could clip the last letter: a label 80.3 wide
    // gives ceil(80.3 + 4 + 9) = 94.
    return QSize(int(std::ceil(label.width() + arrowGap + arrowBox)), int(std::ceil(label.height())) + 2);
}

QSize PostLinkButton::minimumSizeHint() const
{
    // Lets the layout squeeze a long label down to 60 pixels instead of forcing the row wider;
    // paintEvent() then gives the text less room.
    return QSize(60, sizeHint().height());
}

void PostLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isDown() ? 0.7 : 1.0);
    // The text gives way before the arrow: at width 100 it gets at most 100 - 4 - 9 = 87 and the
    // arrow starts at 91. A label only 60 wide keeps its width, so the arrow follows it at 64 and
    // not at the button's edge.
    const qreal textWidth = std::min<qreal>(Painting::textSize(OFont::callout(), text()).width(),
                                            width() - arrowGap - arrowBox);
    Painting::text(painter, QRectF(0, 0, textWidth, height()), text(), OFont::callout(), oColor(OColors::ink));
    const qreal box = Symbols::boxSize(arrowBox);
    Symbols::paint(painter, QRectF(textWidth + arrowGap, (height() - box) / 2, box, box), QStringLiteral("arrow.up.right"),
                   oColor(OColors::inkTertiary));
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), 4);
}

LivePostNumberCell::LivePostNumberCell(Kind kind, const std::optional<qint64> &count, QWidget *parent)
    : QWidget(parent)
{
    struct Face
    {
        QString title;
        QString symbol;
        QString missing;
    };
    const Face face = kind == Kind::Views ? Face{QStringLiteral("Views"), QStringLiteral("eye"), QStringLiteral("Not available")}
        : kind == Kind::Likes ? Face{QStringLiteral("Likes"), QStringLiteral("heart"), QStringLiteral("Hidden by the creator")}
                              : Face{QStringLiteral("Comments"), QStringLiteral("bubble.left"), QStringLiteral("Not available")};
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QFont titleFont = OFont::system(10, QFont::Medium);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    column->addWidget(new SymbolLabel(face.symbol, QLocale::c().toUpper(face.title), titleFont, OColors::inkTertiary, this));
    QFont countFont = OFont::headline();
    m_count = InspectorStyle::label(LivePostRules::compact(count), countFont, OColors::ink, this);
    // The tooltip carries the exact count behind the compact text, or the reason why there is
    // none. A count of 0 is still a count, as only an empty optional is missing.
    m_count->setToolTip(count ? QString::number(*count) : face.missing);
    column->addWidget(m_count);
    setToolTip(m_count->toolTip());
    setAccessibleName(face.title + QStringLiteral(" ") + m_count->text());
}

QString LivePostNumberCell::countText() const
{
    return m_count->text();
}

LivePostRow::LivePostRow(Inputs inputs, QWidget *parent)
    : InspectorBox(12, parent)
    , m_inputs(std::move(inputs))
{
    // Refers to the member, because the parameter has been moved from by now.
    const LivePost &post = m_inputs.post;
    setObjectName(QStringLiteral("livePostRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    auto *platform = new SymbolLabel(CardMeta::symbol(post.platform), QString(), OFont::system(11),
                                     OColors::inkSecondary, this);
    platform->setFixedWidth(18);
    titleLine->addWidget(platform);
    m_link = new PostLinkButton(LivePostRules::label(post), this);
    m_link->setToolTip(Painting::plainToolTip(post.url));
    connect(m_link, &QAbstractButton::clicked, this, [this] { emit openRequested(m_inputs.post.url); });
    titleLine->addWidget(m_link, 1);
    // Viewers get neither control, even during a removal. For editors the spinner takes the
    // button's place while the removal runs, so this row can't ask for it twice and m_remove stays
    // null.
    if (m_inputs.canEdit) {
        if (m_inputs.isRemoving) {
            titleLine->addWidget(new AccountForm::Spinner(OColors::inkTertiary, 14, this));
        } else {
            m_remove = new OSymbolButton(symbolLook(QStringLiteral("xmark"), 11, OColors::inkTertiary, QSizeF(20, 20)), this);
            m_remove->setAccessibleName(QStringLiteral("Remove this link"));
            m_remove->setToolTip(QStringLiteral("Remove this link"));
            connect(m_remove, &QAbstractButton::clicked, this, [this] { emit removeRequested(m_inputs.post); });
            titleLine->addWidget(m_remove);
        }
    }
    column->addLayout(titleLine);

    // Without numbers the whole block is left out, and m_numbers, m_sparkline and m_caption stay
    // null.
    if (post.hasNumbers()) {
        m_numbers = new QWidget(this);
        auto *numbers = new QHBoxLayout(m_numbers);
        numbers->setContentsMargins(0, 0, 0, 0);
        numbers->setSpacing(12);
        numbers->addWidget(new LivePostNumberCell(LivePostNumberCell::Kind::Views, post.views, m_numbers), 0, Qt::AlignBottom);
        numbers->addWidget(new LivePostNumberCell(LivePostNumberCell::Kind::Likes, post.likes, m_numbers), 0, Qt::AlignBottom);
        numbers->addWidget(new LivePostNumberCell(LivePostNumberCell::Kind::Comments, post.comments, m_numbers), 0,
                           Qt::AlignBottom);
        numbers->addStretch(1);
        const QList<LivePostSnapshot> days = LivePostsSectionRules::viewedDays(m_inputs.snapshots);
        // A line needs two points. The days are counted after those without views are dropped, so
        // three snapshots of which one has views give no history.
        if (days.size() >= 2) {
            auto *history = new QWidget(m_numbers);
            auto *stack = new QVBoxLayout(history);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(2);
            QList<double> values;
            // The dereference relies on viewedDays() having kept only days with views.
            for (const LivePostSnapshot &day : days)
                values.append(double(*day.views));
            m_sparkline = new Sparkline(values, history);
            stack->addWidget(m_sparkline, 0, Qt::AlignRight);
            m_caption = InspectorStyle::label(LivePostsSectionRules::historyCaption(days), OFont::system(10, QFont::Normal),
                                              OColors::inkTertiary, history);
            stack->addWidget(m_caption, 0, Qt::AlignRight);
            history->setAccessibleName(m_caption->text());
            numbers->addWidget(history, 0, Qt::AlignBottom);
        }
        column->addWidget(m_numbers);
    }

    // The age is worked out once from the time in the inputs, so it doesn't move on while the row
    // stands. Without a text m_status stays null.
    if (const std::optional<QString> status = LivePostsSectionRules::statusText(post, m_inputs.now)) {
        m_status = InspectorStyle::label(*status, OFont::caption(), OColors::inkTertiary, this);
        m_status->setWordWrap(true);
        column->addWidget(m_status);
    }
}

QList<LivePostNumberCell *> LivePostRow::cells() const
{
    // The cells come in the order they were created: views, likes, comments. The history widget is
    // a direct child too, but the type leaves it out.
    return m_numbers ? m_numbers->findChildren<LivePostNumberCell *>(Qt::FindDirectChildrenOnly)
                     : QList<LivePostNumberCell *>();
}
