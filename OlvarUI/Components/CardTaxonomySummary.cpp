/*
 * Lays out up to two lines, types and then tags, entirely in the constructor; there is no way to
 * update them, so changed data needs a new widget. Saved tag ids are first resolved against the
 * catalogue, and both the emptiness test and the tag count use the resolved tags rather than the
 * ids.
 */
#include "OlvarUI/Components/CardTaxonomySummary.h"

#include "OlvarCore/Rules/PlannerTaxonomy.h"
#include "OlvarUI/Components/TagChip.h"
#include "OlvarUI/Components/TypeChip.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The palette holds a fixed colour, so it is set again on each appearance change. The label is the
// connection's context, which ends the connection when the label is destroyed.
QLabel *tertiary(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    auto recolour = [label] {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, oColor(OColors::inkTertiary));
        label->setPalette(p);
    };
    QObject::connect(&Theme::instance(), &Theme::appearanceChanged, label, recolour);
    recolour();
    return label;
}

void addLine(QVBoxLayout *lines, const QString &caption, QWidget *chip, qsizetype count, QWidget *parent)
{
    auto *line = new QHBoxLayout;
    line->setSpacing(5);
    QFont font = OFont::system(9, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    line->addWidget(tertiary(caption.toUpper(), font, parent));
    line->addWidget(chip);
    // With a single item no label is added, which avoids an empty widget and its spacing.
    if (count >= 2)
        line->addWidget(tertiary(CardTaxonomySummary::moreText(count), OFont::caption(), parent));
    line->addStretch();
    lines->addLayout(line);
}

} // namespace

CardTaxonomySummary::CardTaxonomySummary(const QStringList &boardTypes, const QStringList &savedTagIds,
                                         const QList<PlannerTag> &tagCatalog, QWidget *parent)
    : QWidget(parent)
{
    const QList<PlannerTag> tags = PlannerTaxonomy::resolveSavedTags(savedTagIds, tagCatalog);
    m_empty = boardTypes.isEmpty() && tags.isEmpty();
    auto *lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(5);
    if (m_empty) {
        // An explicit hide keeps the widget hidden when its parent is shown, and layouts give it
        // no room.
        setVisible(false);
        return;
    }
    if (!boardTypes.isEmpty())
        addLine(lines, QStringLiteral("Types"), new TypeChip(boardTypes.first(), this), boardTypes.size(), this);
    if (!tags.isEmpty())
        addLine(lines, QStringLiteral("Tags"), new TagChip(tags.first().name, tags.first().color, false, this),
                tags.size(), this);
}

QString CardTaxonomySummary::moreText(qsizetype count)
{
    // The first item is already on show as a chip, so five items give +4.
    return count >= 2 ? QStringLiteral("+%1").arg(count - 1) : QString();
}
