/*
 * Turns a content platform into a chip look; lookFor is static, so the constructor can call it
 * before the base chip exists.
 */
#include "OlvarUI/Components/PlatformChip.h"

#include "OlvarUI/Presentation/CardMeta.h"

PlatformChip::PlatformChip(ContentPlatform platform, QWidget *parent)
    : OChip(lookFor(platform), parent)
{ }

OChip::Look PlatformChip::lookFor(ContentPlatform platform)
{
    Look look;
    look.symbol = CardMeta::symbol(platform);
    look.text = CardMeta::label(platform);
    look.spacing = 4;
    return look;
}
