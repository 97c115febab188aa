#pragma once

#include "OlvarCore/Model/DealChipInfo.h"
#include "OlvarUI/Components/OChip.h"

#include <QDateTime>

// A card's sponsorship as a violet capsule: megaphone, brand and payment dot, outlined in red when
// the next deadline has passed. The whole summary is its accessible name and tooltip.
class SponsorChip : public OChip
{
    Q_OBJECT

public:
    explicit SponsorChip(const DealChipInfo &chip, QWidget *parent = nullptr);

    void setChip(const DealChipInfo &chip);
    static Look lookFor(const DealChipInfo &chip, const QString &todayKey);
    // "Sponsored by …", the payment status and the next deadline, joined by " · ".
    static QString summary(const DealChipInfo &chip, const QString &todayKey);
    static bool isOverdue(const DealChipInfo &chip, const QString &todayKey);
    static QString todayKey(const QDateTime &now = QDateTime::currentDateTime());
};
