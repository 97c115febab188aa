/*
 * Builds and paints the pieces of the team lists: member and invitation rows, role chips, the menu
 * button and the invite button. A row lays out its badge, texts and role chip once, in its
 * constructor, and addMenuButton later appends to that same layout. The hover wash lives in the
 * shared base class, where the enter and leave handlers drive an animated value that paintEvent
 * turns into an alpha. Badges and row texts listen to the theme themselves, so they follow an
 * appearance change without the row being built again.
 */
#include "OlvarApp/Team/TeamRows.h"

#include "OlvarApp/Team/TeamTexts.h"

#include "OlvarUI/Components/HomePressableStyle.h"
#include "OlvarUI/Components/OChip.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PlainLabel.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Motion.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A 38-pixel disc with a letter or a symbol on it.
class RowBadge : public QWidget
{
public:
    // An empty symbol selects the initials, so a caller fills one of the two strings and leaves
    // the other empty.
    RowBadge(QString initials, QString symbol, QWidget *parent)
        : QWidget(parent)
        , m_initials(std::move(initials))
        , m_symbol(std::move(symbol))
    {
        setFixedSize(38, 38);
        // The colours are looked up in paintEvent, so a repaint is enough to follow an appearance
        // change.
        connect(&Theme::instance(), &Theme::appearanceChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc(rect());
        if (m_symbol.isEmpty()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(oColor(OColors::ink));
            painter.drawEllipse(disc);
            Painting::text(painter, disc, m_initials, OFont::system(14, QFont::DemiBold), oColor(OColors::onInk),
                           Qt::AlignCenter);
            return;
        }
        Painting::capsule(painter, disc, oColor(OColors::surface), oColor(OColors::hairline), 1);
        const qreal side = Symbols::boxSize(14);
        // Centres the symbol's box on the disc: with a side of 20, the centre (19, 19) less (10,
        // 10) puts its corner at (9, 9).
        Symbols::paint(painter, QRectF(disc.center() - QPointF(side, side) / 2, QSizeF(side, side)), m_symbol,
                       oColor(OColors::inkSecondary));
    }

private:
    QString m_initials;
    QString m_symbol;
};

QLabel *rowText(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent)
{
    QLabel *label = plainLabel(text, font, parent);
    // Ignored keeps a long name or address from widening the row: the label's size hint counts for
    // nothing and it takes the width the layout has left.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    tint(label, color);
    // The label is the connection's context, so the connection ends with it. The colour is
    // captured by value because the reference passed in may be gone by the time the theme changes.
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, label, [label, color] { tint(label, color); });
    return label;
}

QHBoxLayout *rowLayout(QWidget *row)
{
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 11, 12, 11);
    layout->setSpacing(12);
    return layout;
}

OChip::Look chipLook(TeamRole role)
{
    OChip::Look look;
    look.text = label(role);
    look.font = OFont::system(12, QFont::DemiBold);
    look.paddingX = 9;
    look.paddingY = 4;
    // The owner's chip is filled with ink and needs no outline; other roles get the surface fill,
    // which a 1-pixel hairline sets off.
    const bool owner = role == TeamRole::Owner;
    look.foreground = owner ? OColors::onInk : OColors::inkSecondary;
    look.fill = owner ? OColors::ink : OColors::surface;
    look.border = OColors::hairline;
    look.borderWidth = owner ? 0 : 1;
    return look;
}

// Both sizeHint and paintEvent take their look from here, so the button is measured with the same
// text, symbol and padding it is painted with.
OChip::Look inviteLook(bool mayInvite)
{
    OChip::Look look;
    look.symbol = QStringLiteral("person.badge.plus");
    look.symbolSize = 11;
    look.text = QStringLiteral("Invite member");
    look.font = OFont::system(12, QFont::DemiBold);
    look.foreground = mayInvite ? OColors::onInk : OColors::inkSecondary;
    look.fill = mayInvite ? OColors::ink : OColors::surface;
    look.border = OColors::hairline;
    look.borderWidth = mayInvite ? 0 : 1;
    look.paddingX = 12;
    look.paddingY = 6;
    return look;
}

} // namespace

TeamHoverRow::TeamHoverRow(QWidget *parent)
    : QWidget(parent)
    , m_wash(new OAnimatedValue(0, this))
{
    setAttribute(Qt::WA_Hover);
}

void TeamHoverRow::paintEvent(QPaintEvent *)
{
    if (m_wash->value() <= 0)
        return;
    QColor wash = oColor(OColors::ink);
    // At most 3% ink: halfway through the animation the value 0.5 gives an alpha of 0.015.
    wash.setAlphaF(float(0.03 * m_wash->value()));
    QPainter(this).fillRect(rect(), wash);
}

void TeamHoverRow::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    m_wash->animateTo(1, OCurve::easeOut(0.12));
    QWidget::enterEvent(event);
}

void TeamHoverRow::leaveEvent(QEvent *event)
{
    m_hovering = false;
    m_wash->animateTo(0, OCurve::easeOut(0.12));
    QWidget::leaveEvent(event);
}

QWidget *teamRoleChip(TeamRole role, QWidget *parent)
{
    auto *chip = new OChip(chipLook(role), parent);
    chip->setAccessibleName(label(role));
    return chip;
}

OSymbolButton *teamRowMenuButton(const QString &name, QWidget *parent)
{
    OSymbolButton::Look look;
    look.symbol = QStringLiteral("ellipsis");
    look.symbolSize = 14;
    look.tint = OColors::inkTertiary;
    look.frame = QSizeF(26, 26);
    auto *button = new OSymbolButton(look, parent);
    button->setAccessibleName(name);
    // Qt shows a tooltip that looks like HTML as rich text, and this name can contain a member's
    // name or an invited address.
    button->setToolTip(Painting::plainToolTip(name));
    return button;
}

TeamMemberRow::TeamMemberRow(const TeamMember &member, bool isSelf, QWidget *parent)
    : TeamHoverRow(parent)
    , m_member(member)
{
    QHBoxLayout *layout = rowLayout(this);
    layout->addWidget(new RowBadge(member.initials(), QString(), this));
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    QLabel *name = rowText(member.displayName(), OFont::subheadline(), OColors::ink, this);
    // Undoes the Ignored policy of rowText: the name must ask for its own width here, or the
    // stretch at the end of the line would take the space and "You" would not sit right after the
    // name.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    name->setMinimumWidth(0);
    nameLine->addWidget(name, 0);
    if (isSelf) {
        OChip::Look you;
        you.text = QStringLiteral("You");
        you.font = OFont::caption();
        you.paddingX = 6;
        you.paddingY = 1;
        nameLine->addWidget(new OChip(you, this));
    }
    nameLine->addStretch(1);
    names->addLayout(nameLine);
    // The profile and its e-mail are both optional, so each is tested before it is read; without
    // an address the row shows the name alone.
    if (member.profile && member.profile->email && !member.profile->email->isEmpty())
        names->addWidget(rowText(*member.profile->email, OFont::caption(), OColors::inkSecondary, this));
    layout->addLayout(names, 1);
    // Adds to the layout's own spacing of 12, which leaves 20 pixels between the texts and the
    // chip.
    layout->addSpacing(8);
    layout->addWidget(teamRoleChip(member.role, this));
}

void TeamMemberRow::addMenuButton(OSymbolButton *button)
{
    // Appends after the role chip and makes the button a child of the row, which then deletes it.
    layout()->addWidget(button);
}

TeamInviteRow::TeamInviteRow(const TeamInvite &invite, QWidget *parent)
    : TeamHoverRow(parent)
    , m_invite(invite)
{
    QHBoxLayout *layout = rowLayout(this);
    layout->addWidget(new RowBadge(QString(), QStringLiteral("envelope"), this));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(rowText(invite.email, OFont::subheadline(), OColors::ink, this));
    texts->addWidget(rowText(TeamTexts::inviteSubtitle(invite), OFont::caption(), OColors::inkSecondary, this));
    layout->addLayout(texts, 1);
    layout->addSpacing(8);
    layout->addWidget(teamRoleChip(invite.role, this));
}

void TeamInviteRow::addMenuButton(OSymbolButton *button)
{
    layout()->addWidget(button);
}

// The button stays enabled when the user may not invite: mayInvite changes only the look and the
// tooltip, and a click is still emitted so that the view can explain why.
TeamInviteButton::TeamInviteButton(bool mayInvite, QWidget *parent)
    : QAbstractButton(parent)
    , m_mayInvite(mayInvite)
    , m_press(new HomePressableStyle(this))
{
    setText(QStringLiteral("Invite member"));
    setAccessibleName(QStringLiteral("Invite member"));
    setToolTip(mayInvite ? QStringLiteral("Invite a teammate to this workspace")
                         : QStringLiteral("Only owners and admins can invite"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TeamInviteButton::sizeHint() const
{
    return OChip::measure(inviteLook(m_mayInvite));
}

void TeamInviteButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // Comes before the drawing calls because a change to the painter affects only what is drawn
    // after it.
    m_press->apply(painter, box);
    OChip::paint(painter, box, inviteLook(m_mayInvite));
    if (Painting::showsFocusRing(*this))
        Painting::focusRing(painter, box, box.height() / 2);
}
