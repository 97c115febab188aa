/*
 * Connects the script editor's fields to a card draft and supplies what surrounds them: image
 * upload, stored pictures, version history and teleprompter. Both public functions fill in the
 * options, give the controller its picture fetch, and let field tie one text member of the draft
 * to a ScriptField. Text goes out through the draft's edit and comes back on draftChanged. The
 * closures outlive the calls that make them, so they hold the editor, store and network manager
 * through guarded pointers and share ownership of the backend handle.
 */
#include "OlvarApp/CardInspector/CardScriptFields.h"

#include "OlvarApp/Script/History/ScriptVersionHistoryView.h"
#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptField.h"
#include "OlvarApp/Script/ScriptImageUploadButton.h"
#include "OlvarApp/Script/ScriptImageUploadCoordinator.h"
#include "OlvarApp/Script/Teleprompter/TeleprompterView.h"
#include "OlvarApp/Services/CardModes.h"
#include "OlvarCore/Script/ScriptImageBlock.h"
#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/CardDraft/CardDraftEditor.h"
#include "OlvarData/Media/MediaFetch.h"
#include "OlvarUI/Components/SheetPresenter.h"

#include "Platform/BackendClient/BackendClient.h"

#include <QNetworkAccessManager>
#include <QPointer>

namespace CardScriptFields {

namespace {

// The pointer to member picks which text of the draft the field reads and writes, so script and
// shoot notes share this code.
ScriptField *field(CardDraftEditor *editor, ScriptEditorController *controller, ScriptField::Options options,
                   QString CardDraft::*member, QWidget *parent)
{
    QPointer<CardDraftEditor> draft(editor);
    // If the editor is gone, reading gives an empty string and writing does nothing.
    auto html = [draft, member] { return draft ? draft->draft().*member : QString(); };
    auto setHTML = [draft, member](const QString &value) {
        if (draft)
            draft->edit([&](CardDraft &d) { d.*member = value; });
    };
    auto *view = new ScriptField(std::move(options), controller, html, setHTML, parent);
    // Fires for changes to the whole draft, the field's own commits included; the field decides
    // what to do with them.
    QObject::connect(editor, &CardDraftEditor::draftChanged, view, &ScriptField::htmlChanged);
    return view;
}

// Parameters, not captures: the coroutine's state must not live in a closure that may go first.
QCoro::Task<QString> uploadFigure(PlannerImageUpload::PreparedImage image, QString cardID,
                                  std::shared_ptr<OlvarSupabase> supabase, QUuid key)
{
    // The uploader is part of the coroutine's state, so it stays alive while the upload is
    // awaited. The key is passed on unchanged.
    const PlannerImageUpload uploader(supabase);
    const PlannerImageUpload::UploadedImage stored = co_await uploader.upload(image, cardID, key);
    // The figure is written from the id, address and size that the upload returned, not from those
    // of the prepared image.
    co_return ScriptImageBlock::figure(stored.id, stored.url, stored.width, stored.height);
}

// The figures already in the text show their pictures, read from the media host.
void showStoredFigures(ScriptEditorController *controller, const std::shared_ptr<OlvarSupabase> &supabase)
{
    // Without a backend handle the controller is left as it was, with no fetch set here.
    if (!supabase)
        return;
    // The closure holds only a guarded pointer, so a fetch kept by the controller doesn't prolong
    // the life of the backend or its network manager.
    const QPointer<QNetworkAccessManager> network(supabase->client()->network());
    controller->setPreviewFetch([network](QUrl url) {
        return MediaFetch::fetch(network, std::move(url),
                                 {ScriptEditorController::previewByteLimit,
                                  std::chrono::milliseconds(ScriptEditorController::previewTimeoutMs), true});
    });
}

// The image button of one editor: images go to the card through the web API.
std::function<QWidget *(ScriptEditorController *)> imageButton(const QString &cardID,
                                                               std::shared_ptr<OlvarSupabase> supabase)
{
    // An empty function is how the caller tells the field to have no image button.
    if (!supabase)
        return {};
    // A factory, run later with the field's controller. It keeps its own copy of the card id and
    // shares the backend handle, so uploads go to the card that was open when the field was built.
    return [cardID, supabase](ScriptEditorController *controller) -> QWidget * {
        const ScriptImageUploadCoordinator::Upload upload = [cardID, supabase](PlannerImageUpload::PreparedImage image,
                                                                               QUuid key) {
            return uploadFigure(std::move(image), cardID, supabase, key);
        };
        // Preparing the image and uploading it are handed over as two separate functions, so the
        // coordinator itself needs no knowledge of the backend.
        auto *coordinator =
            new ScriptImageUploadCoordinator(controller, &ScriptImageUploadCoordinator::prepareInBackground, upload);
        return new ScriptImageUploadButton(controller, coordinator);
    };
}

// A window over the card's content, opened from `over`, closes when the card does.
void closesWithTheCard(QWidget *window, const QString &name, QWidget *over)
{
    // Where no CardModes is found for the widget, nothing is tracked and the window closes only by
    // itself or with its parent.
    if (CardModes *modes = CardModes::of(over)) {
        // The windows passed here delete themselves on closing, so the closure must be able to
        // find its window already gone.
        const QPointer<QWidget> open(window);
        modes->track(window, name, [open] {
            if (open)
                open->close();
        });
    }
}

// The version history of the draft's card, over the field's window; a restore replaces the
// draft's script.
void openHistory(QPointer<CardDraftEditor> draft, BoardsStore *store, std::shared_ptr<OlvarSupabase> supabase,
                 QWidget *over)
{
    if (!draft)
        return;
    // The sheet may still be open when the editor goes away; a restore then does nothing.
    const auto restore = [draft](const QString &html) {
        if (draft)
            draft->restoreScript(html);
    };
    auto *sheet = new ScriptVersionHistoryView(ScriptVersionSource::fromStore(store, std::move(supabase)),
                                               draft->card(), restore, over->window());
    sheet->setObjectName(QStringLiteral("versionHistorySheet"));
    // Each opening builds a new sheet, and closing it deletes it, so nothing else has to own it.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks the card's window while the history is open, so the script can't be typed in behind
    // it.
    sheet->setWindowModality(Qt::WindowModal);
    SheetPresenter::attach(sheet);
    closesWithTheCard(sheet, QStringLiteral("Version history"), over);
    sheet->show();
}

// The teleprompter on the script as committed, full screen on the field's screen.
void openTeleprompter(QPointer<CardDraftEditor> draft, QWidget *over)
{
    if (!draft)
        return;
    // Script and title are taken from the draft at the moment of opening. The empty function fills
    // a callback this use has no need of.
    auto *screen = new TeleprompterView(draft->draft().script, draft->draft().title, [] { }, over->window());
    screen->setObjectName(QStringLiteral("teleprompter"));
    screen->setAttribute(Qt::WA_DeleteOnClose);
    closesWithTheCard(screen, QStringLiteral("Teleprompter"), over);
    screen->present(over);
}

} // namespace

QWidget *script(CardDraftEditor *editor, ScriptEditorController *controller, BoardsStore *store,
                std::shared_ptr<OlvarSupabase> supabase, QWidget *parent)
{
    QPointer<CardDraftEditor> draft(editor);
    ScriptField::Options options;
    options.title = QStringLiteral("Script");
    options.placeholder = QStringLiteral("Write your script\u2026");
    options.minHeight = 220;
    options.showWordCount = true;
    options.cardID = editor->card().id;
    options.imageButton = imageButton(editor->card().id, supabase);
    // The sheets open over the field, which exists only once the options are given.
    const auto anchor = std::make_shared<QPointer<QWidget>>();
    const QPointer<BoardsStore> boards(store);
    options.onHistory = std::function<void()>([draft, boards, supabase, anchor] {
        if (*anchor)
            openHistory(draft, boards, supabase, *anchor);
    });
    options.onTeleprompter = std::function<void()>([draft, anchor] {
        if (*anchor)
            openTeleprompter(draft, *anchor);
    });
    // Set before the field is created, so the fetch is in place for the first text the field
    // loads.
    showStoredFigures(controller, supabase);
    auto *view = field(editor, controller, options, &CardDraft::script, parent);
    *anchor = view;
    view->setObjectName(QStringLiteral("scriptField"));
    return view;
}

QWidget *shootNotes(CardDraftEditor *editor, ScriptEditorController *controller,
                    std::shared_ptr<OlvarSupabase> supabase, QWidget *parent)
{
    // Word count, history and teleprompter stay at their defaults here; otherwise the set-up
    // follows script, with the draft's other text member.
    ScriptField::Options options;
    options.title = QStringLiteral("Shoot notes");
    options.placeholder = QStringLiteral("Camera, location, props\u2026");
    options.minHeight = 120;
    options.cardID = editor->card().id;
    options.imageButton = imageButton(editor->card().id, supabase);
    showStoredFigures(controller, supabase);
    auto *view = field(editor, controller, options, &CardDraft::shootNotes, parent);
    view->setObjectName(QStringLiteral("shootNotesField"));
    return view;
}

} // namespace CardScriptFields
