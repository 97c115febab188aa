#pragma once

#include "OlvarCore/Script/ScriptCommentThread.h"

#include "OlvarApp/ScriptComments/ScriptCommentsControls.h"

#include <optional>

class CardScriptCommentsSheet;

// One thread in its box: the quoted passage, the root comment, the replies indented under it and
// the row of actions. What a tap asks for goes to the sheet, which asks and calls the store.
class CommentThreadView : public RoundedBox
{
    Q_OBJECT

public:
    struct Inputs
    {
        ScriptCommentThread thread;
        bool canEdit = false;
        std::optional<QString> userID;

        friend bool operator==(const Inputs &, const Inputs &) = default;
    };

    CommentThreadView(Inputs inputs, CardScriptCommentsSheet *sheet, QWidget *parent = nullptr);

    const Inputs &inputs() const { return m_inputs; }
    // Whether the user may delete that comment of the thread.
    static bool mayDelete(const ScriptComment &comment, bool canEdit, const std::optional<QString> &userID);

private:
    QWidget *commentRow(const ScriptComment &comment);
    QWidget *actions();

    Inputs m_inputs;
    CardScriptCommentsSheet *m_sheet;
};
