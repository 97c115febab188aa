/*
 * Builds the tag sheet and turns its clicks into calls on the ideas store. The constructor lays
 * out the error line, the new-tag card for those with the right to manage tags, and an empty
 * column that rebuild() fills with one card per tag. Edits run as coroutines against the store and
 * do not touch the rows themselves; the rows are made anew when the store emits tagsChanged. A
 * coroutine can outlast the sheet, so it holds guarded pointers and tests the sheet's before using
 * it after a wait.
 */
#include "OlvarApp/Ideas/TagManagerView.h"

#include "OlvarApp/Boards/SheetLook.h"
#include "OlvarApp/Ideas/IdeaControls.h"
#include "OlvarApp/Ideas/TagManagerRules.h"

#include "OlvarData/Ideas/IdeasStore.h"

#include "OlvarCore/Text/UnicodeText.h"

#include "OlvarUI/Components/Painting.h"
#include "OlvarUI/Components/OCapsuleButton.h"
#include "OlvarUI/Components/OSymbolButton.h"
#include "OlvarUI/Components/OAlert.h"
#include "OlvarUI/Presentation/PipelineStage.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Theme.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A key the pipeline palette does not know is drawn in the tertiary ink, so a tag with an
// unfamiliar colour still gets a visible dot.
QColor keyColor(const QString &key)
{
    return PipelineStage::colorForKey(key).value_or(oColor(OColors::inkTertiary));
}

// The card every block of the sheet sits on: surface, hairline, radius 18.
class TagCard : public QWidget
{
public:
    explicit TagCard(QWidget *parent)
        : QWidget(parent)
    { }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset keeps the 1-pixel outline, which is centred on the path, inside the
        // widget: at a width of 100 the path runs from 0.5 to 99.5 and the line covers 0 to 100.
        // Without it the outer half would be clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        p.fillPath(path, oColor(OColors::surface));
        p.setPen(QPen(oColor(OColors::hairline), 1));
        p.drawPath(path);
    }
};

class ColorDot : public QWidget
{
public:
    ColorDot(QString key, QWidget *parent)
        : QWidget(parent)
        , m_key(std::move(key))
    {
        setFixedSize(12, 12);
    }
    void setKey(const QString &key)
    {
        m_key = key;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(keyColor(m_key));
        p.drawEllipse(QRectF(rect()));
    }

private:
    QString m_key;
};

// One round colour choice. The checked state stands for the ring, so paintEvent needs no knowledge
// of the selection.
class ColorSwatch : public QAbstractButton
{
public:
    ColorSwatch(QString key, bool ringed, QWidget *parent)
        : QAbstractButton(parent)
        , m_key(std::move(key))
    {
        setFixedSize(26, 26);
        // A checkable button flips its own state on a click, before clicked is emitted. A click on
        // the swatch already ringed therefore switches its ring off, and pickNewColor() sets the
        // states again for the new-tag card.
        setCheckable(true);
        setChecked(ringed);
        // The accessible name doubles as the swatch's key: pickNewColor() reads it back to find
        // which swatch to ring. Changing it to a friendlier text would break that match.
        setAccessibleName(m_key);
        setToolTip(m_key);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        p.setPen(Qt::NoPen);
        p.setBrush(keyColor(m_key));
        p.drawEllipse(c, 10, 10);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(oColor(OColors::hairline), 0.5));
        p.drawEllipse(c, 10, 10);
        if (isChecked()) {
            // The radius is 10.75 and the pen 2.5 wide, so the ring covers 9.5 to 12 from the
            // centre: it overlaps the rim of the 10-pixel dot and leaves no gap.
            p.setPen(QPen(oColor(OColors::ink), 2.5));
            p.drawEllipse(c, 12 - 1.25, 12 - 1.25);
        }
        if (Painting::showsFocusRing(*this)) {
            p.setPen(QPen(oColor(OColors::priorityLow), 1));
            // Radius 12.5 with a 1-pixel pen covers 12 to 13, just outside the selection ring and
            // ending at the edge of the 26-pixel widget, so both rings can be seen together.
            p.drawEllipse(c, 12.5, 12.5);
        }
    }

private:
    QString m_key;
};

} // namespace

// The right to manage tags is asked here once for the new-tag card, which is then neither added
// nor taken away later. The rows ask again at each rebuild.
TagManagerView::TagManagerView(IdeasStore *store, std::function<bool()> canManageTags, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_canManageTags(std::move(canManageTags))
{
    QVBoxLayout *outer = IdeaControls::sheetLayout(this, QStringLiteral("Tags"), QSize(460, 560));
    outer->addLayout(SheetLook::titleRow(this, QStringLiteral("Tags"), QMargins(16, 12, 16, 4)));

    QVBoxLayout *column = IdeaControls::scrollingColumn(outer, QStringLiteral("Tags"), this);
    // The widget the column lays out becomes the parent of the blocks below, so they scroll with
    // it and are deleted with it.
    QWidget *body = column->parentWidget();

    QFont errorFont = OFont::caption();
    errorFont.setWeight(QFont::DemiBold);
    m_error = SheetLook::label(QString(), errorFont, OColors::priorityHigh, body);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);

    // Without the right, m_newCard, m_newDot, m_newName, m_add and m_newColors all stay null;
    // refreshAdd() and add() test for that.
    if (showsManagement()) {
        m_newCard = new TagCard(body);
        m_newCard->setObjectName(QStringLiteral("newTagCard"));
        auto *card = new QVBoxLayout(m_newCard);
        card->setContentsMargins(12, 12, 12, 12);
        card->setSpacing(12);
        card->addWidget(IdeaControls::caption(QStringLiteral("New tag"), m_newCard));
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        m_newDot = new ColorDot(m_newColor, m_newCard);
        line->addWidget(m_newDot);
        m_newName = IdeaControls::plainField(QStringLiteral("Tag name"), OFont::callout(), m_newCard);
        connect(m_newName, &QLineEdit::textChanged, this, &TagManagerView::refreshAdd);
        connect(m_newName, &QLineEdit::returnPressed, this, &TagManagerView::add);
        line->addWidget(m_newName, 1);
        QFont addFont = OFont::subheadline();
        addFont.setWeight(QFont::DemiBold);
        auto *addButton = new OCapsuleButton(QStringLiteral("Add"), OCapsuleButton::Look{addFont, OColors::ink, std::nullopt, 4, 4}, m_newCard);
        addButton->setAccessibleName(QStringLiteral("Add"));
        m_add = addButton;
        connect(m_add, &QAbstractButton::clicked, this, &TagManagerView::add);
        line->addWidget(m_add);
        card->addLayout(line);
        m_newColors = colorRow(m_newColor, [this](const QString &key) { pickNewColor(key); }, m_newCard);
        card->addWidget(m_newColors);
        column->addWidget(m_newCard);
    }

    m_list = new QWidget(body);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    column->addWidget(m_list);
    column->addStretch(1);

    connect(m_store, &IdeasStore::tagsChanged, this, &TagManagerView::rebuild);
    // The signal tells only of later changes, so the tags the store already holds are put in by
    // hand.
    rebuild();
    // textChanged has not fired yet for the empty field, so the Add button gets its first,
    // disabled state here.
    refreshAdd();
}

bool TagManagerView::showsManagement() const
{
    // Calling an empty std::function throws, so a missing callback is caught first and counts as
    // having no right.
    return m_canManageTags && m_canManageTags();
}

// Makes a row of swatches with the one matching the selection ringed; a selection outside the
// palette rings none. The row belongs to the parent given.
QWidget *TagManagerView::colorRow(const QString &selection, const std::function<void(const QString &)> &picked,
                                  QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("colorRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const QString &key : TagManagerRules::colorKeys()) {
        auto *swatch = new ColorSwatch(key, TagManagerRules::ringOn(key, selection), row);
        // The callback and key are copied into the connection, since the caller's function object
        // may be a temporary. With the row as context, the connection ends when the row is
        // deleted.
        connect(swatch, &QAbstractButton::clicked, row, [picked, key] { picked(key); });
        layout->addWidget(swatch);
    }
    layout->addStretch(1);
    return row;
}

// Empties the column and fills it again from the store, either with a single line of text or with
// one card per tag. The right to manage is read afresh, so a change of rights shows at the next
// rebuild.
void TagManagerView::rebuild()
{
    // The row that was clicked may be the one being replaced: it goes once its signal is done.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *old = item->widget()) {
            old->hide();
            // Deletion waits for the event loop, so the old card is taken out of the list now and
            // cannot linger beside its replacement.
            old->setParent(nullptr);
            old->deleteLater();
        }
        // takeAt() hands over the layout item, which does not own its widget; the two have to be
        // freed separately.
        delete item;
    }
    const bool manage = showsManagement();
    const QList<PlannerTag> &tags = m_store->tags();
    if (tags.isEmpty()) {
        QLabel *empty = SheetLook::label(TagManagerRules::emptyText(manage), OFont::callout(), OColors::inkSecondary, m_list);
        empty->setObjectName(QStringLiteral("emptyText"));
        empty->setWordWrap(true);
        empty->setContentsMargins(0, 8, 0, 0);
        m_rows->addWidget(empty);
        empty->show();
        return;
    }
    for (const PlannerTag &tag : tags) {
        auto *card = new TagCard(m_list);
        card->setObjectName(QStringLiteral("tagRow"));
        // The card keeps the full name for assistive tools, as the label below may show a
        // shortened one.
        card->setAccessibleName(tag.name);
        auto *column = new QVBoxLayout(card);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(8);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        line->addWidget(new ColorDot(tag.color, card));
        QLabel *name = SheetLook::label(QString(), OFont::headline(), OColors::ink, card);
        // Names are cut at 300 pixels, measured in the font the label uses, so a long one does not
        // widen the row and push the buttons out.
        name->setText(QFontMetrics(OFont::headline()).elidedText(tag.name, Qt::ElideRight, 300));
        name->setToolTip(QString());
        line->addWidget(name, 1);
        if (manage) {
            auto *pencil = SheetLook::symbolButton(QStringLiteral("pencil"), 13, OColors::inkSecondary, 28,
                                                   QStringLiteral("Rename"), card);
            // The tag is captured by value: the store's list may change before the click, and a
            // reference into it could then dangle.
            connect(pencil, &QAbstractButton::clicked, this, [this, tag] { askRename(tag); });
            line->addWidget(pencil);
            auto *trash = SheetLook::symbolButton(QStringLiteral("trash"), 13, OColors::inkTertiary, 28,
                                                  QStringLiteral("Delete"), card);
            connect(trash, &QAbstractButton::clicked, this, [this, tag] { askDelete(tag); });
            line->addWidget(trash);
        }
        column->addLayout(line);
        // The ring starts on the tag's present colour, and a click sends the chosen key straight
        // to the store with no further question.
        if (manage)
            column->addWidget(colorRow(tag.color, [this, tag](const QString &key) { recolor(tag, key); }, card));
        m_rows->addWidget(card);
        // A child made under a parent that is already visible starts hidden, which is the case
        // when tags change while the sheet is open.
        card->show();
    }
}

void TagManagerView::refreshAdd()
{
    // The button and the name field are made together, so testing one covers both.
    if (m_add)
        SheetLook::setEnabled(m_add, TagManagerRules::canAdd(m_newName->text()));
}

void TagManagerView::add()
{
    // The card stays once it is built, so the right is asked again at the moment of use in case it
    // was lost meanwhile.
    if (!m_newName || !showsManagement())
        return;
    const QString name = UnicodeText::trimmed(m_newName->text());
    // Return in the field comes here whatever the state of the Add button, so an empty name has to
    // be stopped here as well.
    if (name.isEmpty())
        return;
    // The lambda captures nothing and takes its data as parameters: a coroutine keeps copies of
    // its parameters, whereas captures live in the closure, which is gone when add() returns. The
    // other store calls in this class follow the same pattern.
    auto run = [](QPointer<TagManagerView> self, QPointer<IdeasStore> store, QString name, QString color) -> QCoro::Task<void> {
        const std::optional<PlannerTag> tag = co_await store->createTag(name, color);
        // The field is emptied only when a tag came back, so a failed attempt leaves the name
        // there to try again. Clearing it also disables Add through textChanged.
        if (self && tag)
            self->m_newName->clear();
    };
    // The returned task is dropped on purpose; a QCoro coroutine runs on without it.
    run(QPointer<TagManagerView>(this), QPointer<IdeasStore>(m_store), name, m_newColor);
}

// Sets the colour the next add() will use and brings the dot and the rings in line with it. Call
// it only when the new-tag card was built, because the dot and the row are used without a null
// test.
void TagManagerView::pickNewColor(const QString &key)
{
    m_newColor = key;
    // ColorDot is local to this source, so the header can hold it only as a QWidget. The cast
    // relies on the constructor having put a ColorDot there.
    static_cast<ColorDot *>(m_newDot)->setKey(key);
    // Going from "amber" to "red" checks red and unchecks amber; picking "amber" again restores
    // the ring its own click had just switched off.
    for (auto *swatch : m_newColors->findChildren<QAbstractButton *>())
        swatch->setChecked(TagManagerRules::ringOn(swatch->accessibleName(), key));
}

// Sends only the colour, with no name, as rename() sends only the name. The outcome is not read
// here; the error line belongs to renames.
void TagManagerView::recolor(const PlannerTag &tag, const QString &key)
{
    auto run = [](QPointer<IdeasStore> store, PlannerTag tag, QString key) -> QCoro::Task<void> {
        co_await store->updateTag(tag, std::nullopt, key);
    };
    run(QPointer<IdeasStore>(m_store), tag, key);
}

void TagManagerView::askRename(const PlannerTag &tag)
{
    // A prompt left from an earlier request is dropped, so m_renamePrompt refers to the only one
    // in use.
    if (m_renamePrompt)
        m_renamePrompt->deleteLater();
    auto *prompt = new OAlert(QStringLiteral("Rename tag"), QString(), this);
    // The prompt deletes itself on closing, and the guarded m_renamePrompt then turns null by
    // itself.
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    QLineEdit *field = prompt->addField(QStringLiteral("Tag name"));
    field->setAccessibleName(QStringLiteral("Tag name"));
    field->setText(tag.name);
    // With the old name selected, typing replaces it at once.
    field->selectAll();
    field->setMinimumWidth(260);
    prompt->addButton(QStringLiteral("Cancel"), OAlert::Role::Cancel);
    prompt->addButton(QStringLiteral("Save"), OAlert::Role::Default); // Return saves
    // The text is read at acceptance, not when the prompt opens, so rename() gets what the user
    // ended with.
    connect(prompt, &QDialog::accepted, this, [this, tag, field] { rename(tag, field->text()); });
    m_renamePrompt = prompt;
    // open() returns immediately, unlike exec(), so the result can arrive only through the
    // accepted connection above.
    prompt->open();
    field->setFocus();
}

// Passes the text on as typed, without trimming or checking it here; whether it is accepted is the
// store's answer.
void TagManagerView::rename(const PlannerTag &tag, const QString &text)
{
    auto run = [](QPointer<TagManagerView> self, QPointer<IdeasStore> store, PlannerTag tag, QString text) -> QCoro::Task<void> {
        // The rename's own answer fills the error line, never a failure of something else.
        const WriteOutcome outcome = co_await store->updateTag(tag, text, std::nullopt);
        // The sheet may have been closed while the store was answering, and its label is gone with
        // it.
        if (!self)
            co_return;
        // A success sets no error, which also hides the message left by an earlier refused rename.
        self->m_tagError = outcome ? std::nullopt : std::optional<QString>(outcome.refusal());
        self->m_error->setText(self->m_tagError.value_or(QString()));
        self->m_error->setVisible(self->m_tagError.has_value());
    };
    run(QPointer<TagManagerView>(this), QPointer<IdeasStore>(m_store), tag, text);
}

// Nothing is deleted here: the dialog is given a callback that calls remove(), with its own copy
// of the tag because the row asked from may be rebuilt meanwhile.
void TagManagerView::askDelete(const PlannerTag &tag)
{
    m_deleteDialog = OAlert::confirm(this, QStringLiteral("Delete tag?"), TagManagerRules::deleteMessage(tag.name),
                                     TagManagerRules::deleteButtonText(tag.name), OAlert::Role::Destructive,
                                     [this, tag] { remove(tag); });
}

void TagManagerView::remove(const PlannerTag &tag)
{
    // No pointer to the sheet is needed, as nothing in it is touched after the wait; the row goes
    // when tagsChanged leads to a rebuild.
    auto run = [](QPointer<IdeasStore> store, PlannerTag tag) -> QCoro::Task<void> { co_await store->deleteTag(tag); };
    run(QPointer<IdeasStore>(m_store), tag);
}

void TagManagerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), oColor(OColors::paper));
}
