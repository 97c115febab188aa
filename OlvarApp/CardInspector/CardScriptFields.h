#pragma once

class CardDraftEditor;
class QWidget;
class ScriptEditorController;

// The card's script and shoot-notes fields over the inspector's draft: each commit of the editor
// becomes an edit of the draft, and each newer draft is shown unless it is the field's own echo.
namespace CardScriptFields {

QWidget *script(CardDraftEditor *editor, ScriptEditorController *controller, QWidget *parent);
QWidget *shootNotes(CardDraftEditor *editor, ScriptEditorController *controller, QWidget *parent);

} // namespace CardScriptFields
