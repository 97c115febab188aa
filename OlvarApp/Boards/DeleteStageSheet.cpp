/*
 * Asks for confirmation before a stage is deleted and lets the user choose where its cards go. The
 * choice lives in m_fallbackKey, and the picker only mirrors it. refresh() rebuilds what depends
 * on the store or the choice; it runs after a pick, after setFallbackKey() and whenever the store
 * reports changed cards or boards. confirm() checks the conditions again, closes the dialog and
 * starts the deletion, which no longer needs the dialog.
 */
#include "OlvarApp/Boards/DeleteStageSheet.h"

#include "OlvarApp/Boards/SheetLook.h"
#include "OlvarApp/Boards/StageEditing.h"

#include "OlvarData/Boards/BoardsStore.h"

#include "OlvarUI/Components/OButton.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Presentation/PipelineStage.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
QLabel *textLabel(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent)
{
    QLabel *l = SheetLook::label(text, font, color, parent);
    l->setWordWrap(true);
    return l;
}
} // namespace

DeleteStageSheet::DeleteStageSheet(BoardsStore *store, const PipelineStageOverride &stage, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_stage(stage)
    , m_count(textLabel(QString(), OFont::footnote(), OColors::inkSecondary, this))
    , m_pickerLabel(textLabel(QStringLiteral("Move cards to"), OFont::footnote(), OColors::ink, this))
    , m_picker(new QComboBox(this))
    , m_delete(new OButton(OButton::Style::Primary, QStringLiteral("Delete"), this))
{
    setWindowTitle(QStringLiteral("Delete stage"));
    SheetPresenter::attach(this);
    setFixedWidth(380);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(textLabel(StageEditing::deleteTitle(stage), OFont::title3(), OColors::ink, this));
    column->addWidget(m_count);
    auto *pickerRow = new QHBoxLayout;
    pickerRow->addWidget(m_pickerLabel);
    pickerRow->addWidget(m_picker, 1);
    m_picker->setAccessibleName(QStringLiteral("Move cards to"));
    column->addLayout(pickerRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new OButton(OButton::Style::Secondary, QStringLiteral("Cancel"), this);
    cancel->setMinimumWidth(96);
    m_delete->setMinimumWidth(96);
    buttons->addWidget(cancel);
    buttons->addWidget(m_delete);
    column->addLayout(buttons);

    // Filled once when shown: the first stage that may take the cards.
    const QList<PipelineStageOverride> others = StageEditing::otherStages(store->activePipeline(), stage);
    // Set before the first refresh(), which selects the picker's entry by this key. With no other
    // stage it stays empty.
    m_fallbackKey = others.isEmpty() ? std::nullopt : std::optional(others.first().key);

    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QAbstractButton::clicked, this, &DeleteStageSheet::confirm);
    // activated is sent only for a choice made by the user, not when refresh() clears and refills
    // the picker. A signal that also reported those changes would overwrite m_fallbackKey in the
    // middle of a refill.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_fallbackKey = CardStatus(m_picker->itemData(index).toString());
        refresh();
    });
    connect(store, &BoardsStore::cardsChanged, this, &DeleteStageSheet::refresh);
    connect(store, &BoardsStore::boardsChanged, this, &DeleteStageSheet::refresh);
    refresh();
}

// Asks the store each time, so the number follows changes made while the dialog is open. Once the
// store is gone it is 0.
qsizetype DeleteStageSheet::cardCount() const
{
    return m_store ? m_store->cardsWithStatus(m_stage.key).size() : 0;
}

QString DeleteStageSheet::countText() const
{
    return m_count->text();
}

void DeleteStageSheet::setFallbackKey(const std::optional<CardStatus> &key)
{
    m_fallbackKey = key;
    refresh();
}

void DeleteStageSheet::refresh()
{
    if (!m_store)
        return;
    const qsizetype count = cardCount();
    const bool hasCards = count > 0;
    m_count->setText(hasCards ? StageEditing::countSentence(count) : QStringLiteral("This stage has no cards."));
    m_pickerLabel->setVisible(hasCards);
    m_picker->setVisible(hasCards);
    m_picker->clear();
    for (const PipelineStageOverride &stage : StageEditing::otherStages(m_store->activePipeline(), m_stage))
        m_picker->addItem(PipelineStage::resolving(stage).label, stage.key.rawValue);
    // The index has to be set again after each refill. findData() gives -1 for a key that is not
    // in the list, which leaves the picker without a selection.
    m_picker->setCurrentIndex(m_fallbackKey ? m_picker->findData(m_fallbackKey->rawValue) : -1);
    SheetLook::setEnabled(m_delete, StageEditing::canDelete(count, m_fallbackKey));
}

// Tests again rather than relying on the button's state, since it can also be called directly.
void DeleteStageSheet::confirm()
{
    if (!m_store || !StageEditing::canDelete(cardCount(), m_fallbackKey))
        return;
    const std::optional<CardStatus> fallback
        = StageEditing::fallbackFor(m_fallbackKey, StageEditing::otherStages(m_store->activePipeline(), m_stage));
    accept();
    if (!fallback)
        return;
    // The lambda captures nothing on purpose: its parameters are copied into the coroutine and
    // outlive both the lambda and the dialog, whereas captures would be gone after the first
    // suspension. The store is held weakly and checked before use.
    [](QPointer<BoardsStore> store, CardStatus key, CardStatus fallback) -> QCoro::Task<void> {
        if (store)
            co_await store->deleteStage(key, fallback);
    }(m_store, m_stage.key, *fallback);
}
