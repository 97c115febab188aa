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
#include <QPixmapCache>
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
    // Every part any idea can show is made once and hidden while the idea has none of it: a list
    // hands its rows from idea to idea as the search changes, and a card shown anew costs its
    // texts, not a tree of widgets made and freed.
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    m_dot = new QWidget(this);
    m_dot->setFixedSize(7, 13);
    m_dot->setObjectName(QStringLiteral("unreadDot"));
    m_dot->setAccessibleName(QStringLiteral("Unread"));
    first->addWidget(m_dot, 0, Qt::AlignTop);
    m_title = new ClampedLabel(QString(), OFont::headline(), OColors::ink, 2, this);
    m_title->setObjectName(QStringLiteral("title"));
    first->addWidget(m_title, 1, Qt::AlignTop);
    m_star = new OSymbolButton(OSymbolButton::Look{}, this);
    connect(m_star, &QAbstractButton::clicked, this, &IdeaCard::favoriteRequested);
    first->addWidget(m_star, 0, Qt::AlignTop);
    column->addLayout(first);

    m_note = new ClampedLabel(QString(), OFont::footnote(), OColors::inkSecondary, 2, this);
    m_note->setObjectName(QStringLiteral("note"));
    column->addWidget(m_note);

    // A hidden row takes no room and no spacing, as a row never added would.
    m_tagRow = new QWidget(this);
    auto *chips = new QHBoxLayout(m_tagRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(6);
    chips->addStretch(1);
    column->addWidget(m_tagRow);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    m_platform = new PlatformChip(ContentPlatform{}, this);
    bottom->addWidget(m_platform);
    m_voice = mark(QStringLiteral("waveform"), this);
    bottom->addWidget(m_voice);
    m_image = mark(QStringLiteral("photo"), this);
    bottom->addWidget(m_image);
    bottom->addStretch(1);
    m_archived = new SymbolLabel(QStringLiteral("archivebox"), QStringLiteral("Archived"), OFont::caption(),
                                 OColors::inkTertiary, this);
    bottom->addWidget(m_archived);
    m_promoted = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), QStringLiteral("Promoted"), OFont::caption(),
                                 OColors::inkTertiary, this);
    bottom->addWidget(m_promoted);
    m_age = SheetLook::label(QString(), OFont::caption(), OColors::inkTertiary, this);
    m_age->setObjectName(QStringLiteral("age"));
    bottom->addWidget(m_age);
    column->addLayout(bottom);
    setIdea(idea, tags);
}

void IdeaCard::setIdea(const PlannerIdea &idea, const QList<PlannerTag> &tags)
{
    m_dot->setVisible(showsUnreadDot(idea));
    m_title->setText(titleText(idea));
    OSymbolButton::Look star;
    star.symbol = idea.isFavorited ? QStringLiteral("star.fill") : QStringLiteral("star");
    star.tint = idea.isFavorited ? OColorRef(OColors::priorityMedium) : OColorRef(OColors::inkTertiary);
    star.symbolSize = 16;
    m_star->setLook(star);
    m_star->setAccessibleName(idea.isFavorited ? QStringLiteral("Unfavorite") : QStringLiteral("Favorite"));

    m_note->setText(idea.note);
    m_note->setVisible(!idea.note.isEmpty());

    const QList<PlannerTag> chips = shownTags(idea, tags);
    QList<std::pair<QString, QString>> chipLooks;
    for (const PlannerTag &tag : chips)
        chipLooks.append({tag.name, tag.color});
    if (chipLooks != m_chipLooks) {
        // Chips only change with the tags shown; the stretch that ends the row stays last.
        qDeleteAll(m_tagRow->findChildren<TagChip *>(Qt::FindDirectChildrenOnly));
        auto *row = static_cast<QHBoxLayout *>(m_tagRow->layout());
        for (qsizetype i = 0; i < chips.size(); ++i)
            row->insertWidget(int(i), new TagChip(chips.at(i).name, chips.at(i).color, false, m_tagRow));
        m_chipLooks = chipLooks;
    }
    m_tagRow->setVisible(!chips.isEmpty());

    if (idea.platform)
        m_platform->setLook(PlatformChip::lookFor(*idea.platform));
    m_platform->setVisible(idea.platform.has_value());
    m_voice->setVisible(idea.voiceUrl.has_value());
    m_image->setVisible(idea.imageUrl.has_value());
    m_archived->setVisible(idea.isArchived);
    m_promoted->setVisible(!idea.isArchived && idea.promotedAt.has_value());
    m_showsAge = !idea.isArchived && !idea.promotedAt;
    m_createdAt = idea.createdAt;
    if (m_showsAge)
        m_age->setText(trailingText(idea, QDateTime::currentDateTimeUtc()));
    m_age->setVisible(m_showsAge);
    // The row around the card measures it again at once, not once the event loop is back.
    updateGeometry();
    update();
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

QPixmap IdeaCard::face(const QSize &size, qreal devicePixelRatio)
{
    // Stroking the rounded edge costs several times filling it, and the rows of a list share a
    // few sizes: each size's face is drawn once and kept, per colours, for the rows repainted at
    // every keystroke of the search.
    const QColor fill = oColor(OColors::surface);
    const QColor edge = oColor(OColors::hairline);
    const QString key = QStringLiteral("olvar-idea-card|%1x%2|%3|%4|%5")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio)
                            .arg(fill.rgba(), 8, 16)
                            .arg(edge.rgba(), 8, 16);
    QPixmap face;
    if (QPixmapCache::find(key, &face))
        return face;
    face = QPixmap((QSizeF(size) * devicePixelRatio).toSize());
    face.setDevicePixelRatio(devicePixelRatio);
    face.fill(Qt::transparent);
    {
        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        p.fillPath(path, fill);
        p.setPen(QPen(edge, 1));
        p.drawPath(path);
    }
    QPixmapCache::insert(key, face);
    return face;
}

void IdeaCard::paintEvent(QPaintEvent *)
{
    // The age is as old as this drawing: rows drawn together read their ages from one moment.
    if (m_showsAge) {
        const QString age = RelativeDate::sinceTimestamp(m_createdAt, QDateTime::currentDateTimeUtc(), QLocale().name());
        if (age != m_age->text())
            m_age->setText(age);
    }
    QPainter p(this);
    p.drawPixmap(QPointF(0, 0), face(size(), p.device()->devicePixelRatioF()));
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_dot->isHidden()) {
        const QRect g = m_dot->geometry();
        p.setPen(Qt::NoPen);
        p.setBrush(oColor(OColors::ink));
        p.drawEllipse(QRectF(g.x(), g.y() + 6, 7, 7));
    }
}
