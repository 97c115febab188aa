#include "OlvarApp/Ideas/IdeaCard.h"

#include "OlvarApp/Boards/SheetLook.h"
#include "OlvarApp/Ideas/IdeaEditRules.h"

#include "OlvarUI/Components/ClampedLabel.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/PlatformChip.h"
#include "OlvarUI/Components/SymbolLabel.h"
#include "OlvarUI/Components/TagChip.h"
#include "OlvarUI/Presentation/CardMeta.h"
#include "OlvarUI/Presentation/RelativeDate.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// A small symbol that only marks something.
QLabel *mark(const QString &symbol, QWidget *parent)
{
    auto *label = new QLabel(parent);
    const qreal box = Symbols::boxSize(11);
    label->setPixmap(Symbols::pixmap(symbol, box, oColor(OColors::inkTertiary), parent->devicePixelRatioF()));
    label->setFixedSize(int(box), int(box));
    label->setAccessibleName(symbol == QLatin1String("waveform") ? QStringLiteral("Voice note") : QStringLiteral("Image"));
    return label;
}

} // namespace

IdeaCard::IdeaCard(const PlannerIdea &idea, const QList<PlannerTag> &tags, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    if (showsUnreadDot(idea)) {
        auto *dot = new QWidget(this);
        dot->setFixedSize(7, 13);
        dot->setObjectName(QStringLiteral("unreadDot"));
        dot->setAccessibleName(QStringLiteral("Unread"));
        first->addWidget(dot, 0, Qt::AlignTop);
    }
    auto *title = new ClampedLabel(titleText(idea), OFont::headline(), OColors::ink, 2, this);
    title->setObjectName(QStringLiteral("title"));
    first->addWidget(title, 1, Qt::AlignTop);
    OSymbolButton::Look star;
    star.symbol = idea.isFavorited ? QStringLiteral("star.fill") : QStringLiteral("star");
    star.tint = idea.isFavorited ? OColorRef(OColors::priorityMedium) : OColorRef(OColors::inkTertiary);
    star.symbolSize = 16;
    m_star = new OSymbolButton(star, this);
    m_star->setAccessibleName(idea.isFavorited ? QStringLiteral("Unfavorite") : QStringLiteral("Favorite"));
    connect(m_star, &QAbstractButton::clicked, this, &IdeaCard::favoriteRequested);
    first->addWidget(m_star, 0, Qt::AlignTop);
    column->addLayout(first);

    if (!idea.note.isEmpty()) {
        auto *note = new ClampedLabel(idea.note, OFont::footnote(), OColors::inkSecondary, 2, this);
        note->setObjectName(QStringLiteral("note"));
        column->addWidget(note);
    }

    const QList<PlannerTag> chips = shownTags(idea, tags);
    if (!chips.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        for (const PlannerTag &tag : chips)
            row->addWidget(new TagChip(tag.name, tag.color, false, this));
        row->addStretch(1);
        column->addLayout(row);
    }

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    if (idea.platform)
        bottom->addWidget(new PlatformChip(*idea.platform, this));
    if (idea.voiceUrl)
        bottom->addWidget(mark(QStringLiteral("waveform"), this));
    if (idea.imageUrl)
        bottom->addWidget(mark(QStringLiteral("photo"), this));
    bottom->addStretch(1);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (idea.isArchived)
        bottom->addWidget(new SymbolLabel(QStringLiteral("archivebox"), QStringLiteral("Archived"), OFont::caption(),
                                          OColors::inkTertiary, this));
    else if (idea.promotedAt)
        bottom->addWidget(new SymbolLabel(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Promoted"),
                                          OFont::caption(), OColors::inkTertiary, this));
    else {
        m_age = SheetLook::label(trailingText(idea, now), OFont::caption(), OColors::inkTertiary, this);
        m_age->setObjectName(QStringLiteral("age"));
        m_createdAt = idea.createdAt;
        bottom->addWidget(m_age);
    }
    column->addLayout(bottom);
}

bool IdeaCard::showsUnreadDot(const PlannerIdea &idea)
{
    return !idea.isRead && !idea.isArchived;
}

QString IdeaCard::titleText(const PlannerIdea &idea)
{
    return idea.title.isEmpty() ? QStringLiteral("Untitled idea") : idea.title;
}

QList<PlannerTag> IdeaCard::shownTags(const PlannerIdea &idea, const QList<PlannerTag> &tags)
{
    return IdeaEditRules::resolvedTags(idea.tagIds, tags).mid(0, 3);
}

QString IdeaCard::trailingText(const PlannerIdea &idea, const QDateTime &now)
{
    if (idea.isArchived)
        return QStringLiteral("Archived");
    if (idea.promotedAt)
        return QStringLiteral("Promoted");
    return RelativeDate::sinceTimestamp(idea.createdAt, now, QLocale().name());
}

QStringList IdeaCard::bottomLine(const PlannerIdea &idea, const QDateTime &now)
{
    QStringList line;
    if (idea.platform)
        line << CardMeta::label(*idea.platform);
    if (idea.voiceUrl)
        line << QStringLiteral("waveform");
    if (idea.imageUrl)
        line << QStringLiteral("photo");
    line << trailingText(idea, now);
    return line;
}

void IdeaCard::paintEvent(QPaintEvent *)
{
    // The age is as old as this drawing: rows drawn together read their ages from one moment.
    if (m_age) {
        const QString age = RelativeDate::sinceTimestamp(m_createdAt, QDateTime::currentDateTimeUtc(), QLocale().name());
        if (age != m_age->text())
            m_age->setText(age);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, 18, 18);
    p.fillPath(path, oColor(OColors::surface));
    p.setPen(QPen(oColor(OColors::hairline), 1));
    p.drawPath(path);
    if (const QWidget *dot = findChild<QWidget *>(QStringLiteral("unreadDot"))) {
        const QRect g = dot->geometry();
        p.setPen(Qt::NoPen);
        p.setBrush(oColor(OColors::ink));
        p.drawEllipse(QRectF(g.x(), g.y() + 6, 7, 7));
    }
}
