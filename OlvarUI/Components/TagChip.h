#pragma once

#include "OlvarUI/Components/OChip.h"

#include <optional>

// A tag or another named item: a dot in its colour key's colour when it has a key, then the name.
// Selected, it turns ink with on-ink text and loses its border.
class TagChip : public OChip
{
    Q_OBJECT

public:
    TagChip(const QString &text, const std::optional<QString> &colorKey, bool selected, QWidget *parent = nullptr);
    static Look lookFor(const QString &text, const std::optional<QString> &colorKey, bool selected);
};
