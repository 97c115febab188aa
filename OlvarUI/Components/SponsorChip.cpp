/*
 * Turns a deal's chip info into a chip's look, accessible name and tooltip. setChip() reads
 * today's key once and hands it to both the look and the summary, so that the outline and the text
 * judge the deadlines by the same day.
 */
#include "OlvarUI/Components/SponsorChip.h"

#include "OlvarCore/Rules/DateKey.h"
#include "OlvarCore/Rules/DealRules.h"
#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/PaymentStatusPill.h"
#include "OlvarUI/Theme/Fonts.h"

#include <QStringList>

SponsorChip::SponsorChip(const DealChipInfo &chip, QWidget *parent)
    : OChip(parent)
{
    setChip(chip);
}

QString SponsorChip::todayKey(const QDateTime &now)
{
    return DateKey::format(now, DateKey::gregorianLocal());
}

bool SponsorChip::isOverdue(const DealChipInfo &chip, const QString &today)
{
    // Only the deadline that DealRules picks as next counts; without one the chip is not overdue.
    const auto next = DealRules::next(DealRules::deadlines(chip), today);
    return next && next->overdue;
}

QString SponsorChip::summary(const DealChipInfo &chip, const QString &today)
{
    // Missing parts are left out: a deal without payment or deadline reads just "Sponsored by" and
    // the brand, with no separator.
    QStringList parts{QStringLiteral("Sponsored by ") + chip.brandName};
    if (chip.payment)
        parts << PaymentStatusPill::text(chip.payment->status);
    if (const auto next = DealRules::next(DealRules::deadlines(chip), today))
        parts << next->label + QStringLiteral(": ") + DealRules::relativeDate(next->date, today);
    return parts.join(QStringLiteral(" \u00B7 "));
}

void SponsorChip::setChip(const DealChipInfo &chip)
{
    // The day is read here and not while painting, so a chip that stays up past midnight needs
    // another call to follow the new day.
    const QString today = todayKey();
    setLook(lookFor(chip, today));
    const QString text = summary(chip, today);
    setAccessibleName(text);
    setToolTip(Painting::plainToolTip(text));
}

OChip::Look SponsorChip::lookFor(const DealChipInfo &chip, const QString &today)
{
    Look look;
    look.symbol = QStringLiteral("megaphone.fill");
    look.symbolSize = 9;
    look.text = chip.brandName;
    look.font = OFont::caption();
    look.spacing = 4;
    look.foreground = OColors::sponsorInk;
    look.fill = OColors::sponsorFill;
    look.borderWidth = 0;
    look.paddingX = 8;
    look.paddingY = 4;
    look.maxWidth = 150;
    if (chip.payment)
        look.trailingDot = PaymentStatusPill::color(chip.payment->status);
    if (isOverdue(chip, today)) {
        look.overBorder = OColorRef(OColors::priorityHigh);
        look.overBorderOpacity = 0.7;
    }
    return look;
}
