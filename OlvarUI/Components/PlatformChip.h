#pragma once

#include "OlvarCore/Model/CoreEnums.h"
#include "OlvarUI/Components/OChip.h"

// A content platform: its symbol and label on paper.
class PlatformChip : public OChip
{
    Q_OBJECT

public:
    explicit PlatformChip(ContentPlatform platform, QWidget *parent = nullptr);
    static Look lookFor(ContentPlatform platform);
};
