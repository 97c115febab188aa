#pragma once

#include "OlvarUI/Components/OChip.h"

// A content type name on a surface-coloured capsule.
class TypeChip : public OChip
{
    Q_OBJECT

public:
    explicit TypeChip(const QString &text, QWidget *parent = nullptr);
    static Look lookFor(const QString &text);
};
