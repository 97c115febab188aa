/*
 * Builds the look from the status's dot colour and label; the other fields keep the defaults of
 * Look.
 */
#include "OlvarUI/Components/StatusChip.h"

#include "OlvarUI/Presentation/CardMeta.h"

StatusChip::StatusChip(const CardStatus &status, QWidget *parent)
    : OChip(lookFor(status), parent)
{ }

OChip::Look StatusChip::lookFor(const CardStatus &status)
{
    Look look;
    look.dot = OColorRef(CardMeta::dotColor(status));
    look.text = CardMeta::label(status);
    return look;
}
