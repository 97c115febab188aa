/*
 * Describes the tags line as a list of coloured runs and uses that list twice. setTags joins the
 * runs into the button's text, from which the size follows, and paintEvent draws them one after
 * another in their own colours. A change to the line belongs in runs(), or the measured text and
 * the drawn one drift apart. With no tags shown, QToolButton draws the button itself.
 */
#include "OlvarApp/Ideas/IdeaTagsPill.h"

#include "OlvarApp/Ideas/IdeaControls.h"
#include "OlvarApp/Ideas/InboxRules.h"

#include "OlvarUI/Presentation/PipelineStage.h"
#include "OlvarUI/Theme/Symbols.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"
#include "OlvarUI/Presentation/MenuText.h"

#include <QLocale>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {

const QString ideaTagsDot = QStringLiteral("\u25CF ");
const QString ideaTagsGap = QStringLiteral("  ");
const QString ideaTagsChevron = QStringLiteral("  \u25BE");

} // namespace

IdeaTagsPill::IdeaTagsPill(QWidget *parent)
    : QToolButton(parent)
{
    IdeaControls::dressAsMenuPill(this, QStringLiteral("Tags"));
    // Gives the pill its "Add tags" text and icon before a caller supplies tags.
    setTags({}, 0);
}

void IdeaTagsPill::setTags(const QList<PlannerTag> &shown, qsizetype more)
{
    m_shown = shown;
    m_more = more;
    // The whole line is the button's text as well, so that it is sized and read as drawn.
    QString text;
    for (const Run &run : runs())
        text += run.text;
    setText(MenuText::asTyped(m_shown.isEmpty() ? QStringLiteral("Add tags") + ideaTagsChevron : text));
    // The symbol belongs to the empty state; a null icon takes it away again once tags are shown.
    setIcon(m_shown.isEmpty() ? Symbols::icon(QStringLiteral("tag"), oColor(OColors::ink), 11) : QIcon());
    update();
}

// Tags A and B with 2 more give: dot, A, gap, dot, B, gap with "+2", chevron. The chevron comes
// last even when there are no tags.
QList<IdeaTagsPill::Run> IdeaTagsPill::runs() const
{
    const QColor ink = oColor(OColors::ink);
    QList<Run> runs;
    for (const PlannerTag &tag : m_shown) {
        if (!runs.isEmpty())
            runs.append({ideaTagsGap, ink});
        runs.append({ideaTagsDot, PipelineStage::colorForKey(tag.color).value_or(oColor(OColors::inkSecondary))});
        runs.append({tag.name, ink});
    }
    if (m_more > 0)
        runs.append({ideaTagsGap + QStringLiteral("+") + QLocale().toString(m_more), ink});
    runs.append({ideaTagsChevron, ink});
    return runs;
}

void IdeaTagsPill::paintEvent(QPaintEvent *event)
{
    if (m_shown.isEmpty()) {
        QToolButton::paintEvent(event);
        return;
    }
    // The capsule as the style draws it, then the words where it would put them, each dot in its
    // tag's colour.
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Text and icon are emptied in the option only, so the style paints the bare capsule and the
    // button keeps its text.
    option.text.clear();
    option.icon = QIcon();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    const QFontMetricsF metrics(font());
    const QList<Run> parts = runs();
    qreal total = 0;
    for (const Run &run : parts)
        total += metrics.horizontalAdvance(run.text);
    // Runs 120 wide in a pill of 200 start at 40. If they are wider than the pill they start at 0,
    // so the first tag stays in view.
    qreal x = std::max<qreal>(0, (width() - total) / 2);
    painter.setFont(font());
    for (const Run &run : parts) {
        const qreal w = metrics.horizontalAdvance(run.text);
        painter.setPen(run.color);
        // The extra pixel leaves room for fractional widths, while x advances by w alone, so the
        // runs do not spread. Without Qt::TextShowMnemonic an ampersand in a tag name is drawn as
        // it is.
        painter.drawText(QRectF(x, 0, w + 1, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, run.text);
        x += w;
    }
}
