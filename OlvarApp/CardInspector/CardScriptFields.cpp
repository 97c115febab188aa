#include "OlvarApp/CardInspector/CardScriptFields.h"

#include "OlvarApp/Script/ScriptField.h"
#include "OlvarData/CardDraft/CardDraftEditor.h"

#include <QPointer>

namespace CardScriptFields {

namespace {

ScriptField *field(CardDraftEditor *editor, ScriptEditorController *controller, ScriptField::Options options,
                   QString CardDraft::*member, QWidget *parent)
{
    QPointer<CardDraftEditor> draft(editor);
    auto html = [draft, member] { return draft ? draft->draft().*member : QString(); };
    auto setHTML = [draft, member](const QString &value) {
        if (draft)
            draft->edit([&](CardDraft &d) { d.*member = value; });
    };
    auto *view = new ScriptField(std::move(options), controller, html, setHTML, parent);
    QObject::connect(editor, &CardDraftEditor::draftChanged, view, &ScriptField::htmlChanged);
    return view;
}

} // namespace

QWidget *script(CardDraftEditor *editor, ScriptEditorController *controller, QWidget *parent)
{
    ScriptField::Options options;
    options.title = QStringLiteral("Script");
    options.placeholder = QStringLiteral("Write your script\u2026");
    options.minHeight = 220;
    options.showWordCount = true;
    // The history and the teleprompter sheets are not built yet: their buttons show, disabled.
    options.onHistory = std::function<void()>();
    options.onTeleprompter = std::function<void()>();
    options.cardID = editor->card().id;
    auto *view = field(editor, controller, options, &CardDraft::script, parent);
    view->setObjectName(QStringLiteral("scriptField"));
    return view;
}

QWidget *shootNotes(CardDraftEditor *editor, ScriptEditorController *controller, QWidget *parent)
{
    ScriptField::Options options;
    options.title = QStringLiteral("Shoot notes");
    options.placeholder = QStringLiteral("Camera, location, props\u2026");
    options.minHeight = 120;
    options.cardID = editor->card().id;
    auto *view = field(editor, controller, options, &CardDraft::shootNotes, parent);
    view->setObjectName(QStringLiteral("shootNotesField"));
    return view;
}

} // namespace CardScriptFields
