#pragma once

#include <memory>

class BoardsStore;
class CardDraftEditor;
class OlvarSupabase;
class QWidget;
class ScriptEditorController;

// The card's script and shoot-notes fields over the inspector's draft: each commit of the editor
// becomes an edit of the draft, and each newer draft is shown unless it is the field's own echo.
namespace CardScriptFields {

// Without a backend handle the fields have no image button. The script's history button opens the
// version history over the store (restoring goes through the draft); its teleprompter button reads
// the draft's script.
QWidget *script(CardDraftEditor *editor, ScriptEditorController *controller, BoardsStore *store,
                std::shared_ptr<OlvarSupabase> supabase, QWidget *parent);
QWidget *shootNotes(CardDraftEditor *editor, ScriptEditorController *controller,
                    std::shared_ptr<OlvarSupabase> supabase, QWidget *parent);

} // namespace CardScriptFields
