#pragma once

#include <memory>

class CardDraftEditor;
class OlvarSupabase;
class QWidget;
class ScriptEditorController;

// The card's script and shoot-notes fields over the inspector's draft: each commit of the editor
// becomes an edit of the draft, and each newer draft is shown unless it is the field's own echo.
namespace CardScriptFields {

// Without a backend handle the fields have no image button.
QWidget *script(CardDraftEditor *editor, ScriptEditorController *controller, std::shared_ptr<OlvarSupabase> supabase,
                QWidget *parent);
QWidget *shootNotes(CardDraftEditor *editor, ScriptEditorController *controller,
                    std::shared_ptr<OlvarSupabase> supabase, QWidget *parent);

} // namespace CardScriptFields
