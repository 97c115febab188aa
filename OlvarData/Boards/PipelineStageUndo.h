#pragma once

#include "OlvarCore/Model/PlannerBoard.h"

#include <QList>

// What one edit did to a board's pipeline (a stage added, removed, changed or moved), kept so that
// its refusal puts back that and nothing else: a stage another edit changed meanwhile keeps that
// change, and a field of this edit's stage that shows another value since is left as it is.
class PipelineStageUndo
{
public:
    PipelineStageUndo(QList<PipelineStageOverride> before, QList<PipelineStageOverride> after);

    // `current` with this edit taken out of it.
    QList<PipelineStageOverride> revert(QList<PipelineStageOverride> current) const;

private:
    QList<PipelineStageOverride> m_before;
    QList<PipelineStageOverride> m_after;
};
