#include "OlvarApp/CardInspector/CardScriptFields.h"

#include "OlvarApp/Script/ScriptField.h"
#include "OlvarApp/Script/ScriptImageUploadButton.h"
#include "OlvarApp/Script/ScriptImageUploadCoordinator.h"
#include "OlvarCore/Script/ScriptImageBlock.h"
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

// Parameters, not captures: the coroutine's state must not live in a closure that may go first.
QCoro::Task<QString> uploadFigure(PlannerImageUpload::PreparedImage image, QString cardID,
                                  std::shared_ptr<OlvarSupabase> supabase, QUuid key)
{
    const PlannerImageUpload uploader(supabase);
    const PlannerImageUpload::UploadedImage stored = co_await uploader.upload(image, cardID, key);
    co_return ScriptImageBlock::figure(stored.id, stored.url, stored.width, stored.height);
}

// The image button of one editor: images go to the card through the web API.
std::function<QWidget *(ScriptEditorController *)> imageButton(const QString &cardID,
                                                               std::shared_ptr<OlvarSupabase> supabase)
{
    if (!supabase)
        return {};
    return [cardID, supabase](ScriptEditorController *controller) -> QWidget * {
        const ScriptImageUploadCoordinator::Upload upload = [cardID, supabase](PlannerImageUpload::PreparedImage image,
                                                                               QUuid key) {
            return uploadFigure(std::move(image), cardID, supabase, key);
        };
        auto *coordinator =
            new ScriptImageUploadCoordinator(controller, &ScriptImageUploadCoordinator::prepareInBackground, upload);
        return new ScriptImageUploadButton(controller, coordinator);
    };
}

} // namespace

QWidget *script(CardDraftEditor *editor, ScriptEditorController *controller, std::shared_ptr<OlvarSupabase> supabase,
                QWidget *parent)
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
    options.imageButton = imageButton(editor->card().id, supabase);
    auto *view = field(editor, controller, options, &CardDraft::script, parent);
    view->setObjectName(QStringLiteral("scriptField"));
    return view;
}

QWidget *shootNotes(CardDraftEditor *editor, ScriptEditorController *controller,
                    std::shared_ptr<OlvarSupabase> supabase, QWidget *parent)
{
    ScriptField::Options options;
    options.title = QStringLiteral("Shoot notes");
    options.placeholder = QStringLiteral("Camera, location, props\u2026");
    options.minHeight = 120;
    options.cardID = editor->card().id;
    options.imageButton = imageButton(editor->card().id, supabase);
    auto *view = field(editor, controller, options, &CardDraft::shootNotes, parent);
    view->setObjectName(QStringLiteral("shootNotesField"));
    return view;
}

} // namespace CardScriptFields
