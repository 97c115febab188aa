/*
 * Runs the template operations of the store: reading the templates of the scope, merging one into
 * the card, and storing, changing or deleting them. The template list and the card's items change
 * after the backend has answered, never ahead of it. A QPointer taken before the wait tells
 * afterwards whether the store still exists, and members may be touched only while it does.
 * Applying a template and meeting a taken name both end with loadTemplates, and the working flag
 * stays up until that read is over. A refused write becomes a sentence in lastError, except a
 * taken name, which is a result of its own.
 */
#include "OlvarData/CardChecklist/CardChecklistStore.h"

#include "OlvarData/Backend/OlvarSupabase.h"
#include "OlvarData/CardChecklist/ChecklistRepository.h"

#include "Platform/BackendClient/BackendError.h"

#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace {

QString lowered(const QString &text)
{
    return text.toLower();
}

// False for an exception that is not a BackendError, so callers can ask this of whatever they
// caught.
bool hasHint(const std::exception &error, QLatin1StringView hint)
{
    const auto *backend = dynamic_cast<const BackendError *>(&error);
    return backend && backend->hint() == hint;
}

bool hasCode(const std::exception &error, QLatin1StringView code)
{
    const auto *backend = dynamic_cast<const BackendError *>(&error);
    return backend && backend->code() == code;
}

// Shown when a name is empty after normalizing, and by saveTemplate also when it is given no
// lines.
const QString emptyOrTooLong = QStringLiteral("That text is empty or too long.");

// The lines the card gained from the template: rows of the answer it did not hold before whose
// title is one of the template's. Counting the list before and after would also count what a
// realtime reload or another add brought meanwhile.
qint64 gainedLines(const QList<ChecklistItem> &answer, const QSet<QString> &before, const ChecklistTemplate &source)
{
    // Template titles are normalized and lowercased here, while row titles are lowercased as the
    // backend returned them. With "Milk" and "Eggs" in the template and Milk's row held before, an
    // answer of Milk, Eggs and an unrelated new "Call Ann" counts 1: Milk fails the id test and
    // "Call Ann" the title test.
    QSet<QString> titles;
    for (const ChecklistTemplateItem &line : source.items)
        titles.insert(ChecklistRules::normalizeTitle(line.title).toLower());
    return std::count_if(answer.cbegin(), answer.cend(), [&](const ChecklistItem &row) {
        return !before.contains(row.id) && titles.contains(row.title.toLower());
    });
}

} // namespace

void CardChecklistStore::setTemplatesLoadError(std::optional<QString> error)
{
    if (m_templatesLoadError == error)
        return;
    m_templatesLoadError = std::move(error);
    emit templatesLoadErrorChanged();
}

QCoro::Task<void> CardChecklistStore::loadTemplates()
{
    // Returns without marking the templates loaded and without an error sentence.
    if (m_isUnavailable)
        co_return;
    QPointer<CardChecklistStore> self(this);
    setTemplatesLoadError(std::nullopt);
    try {
        QList<ChecklistTemplate> rows = co_await repository().listTemplates(m_userID, m_organizationID);
        if (!self)
            co_return;
        setTemplates(std::move(rows));
        setTemplatesLoaded(true);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        qCCritical(lcChecklist).noquote()
            << QStringLiteral("templates load failed: %1").arg(QString::fromUtf8(error.what()));
        // A reload that fails after an earlier success is only logged: the templates already held
        // stay usable, so the user is not told.
        if (!m_templatesLoaded) {
            const QString sentence = ChecklistRepository::errorMessage(error, QStringLiteral("Couldn't load templates."));
            setLastError(sentence);
            setTemplatesLoadError(sentence);
        }
    }
}

// Worked out from the items held now, without a request, so the answer changes as soon as the list
// does.
ChecklistApplyPreview CardChecklistStore::previewApply(const ChecklistTemplate &checklistTemplate) const
{
    return ChecklistRules::previewApply(checklistTemplate, m_items);
}

QCoro::Task<CardChecklistStore::ApplyOutcome> CardChecklistStore::applyTemplate(ChecklistTemplate checklistTemplate)
{
    // Nothing is awaited between this test and setWorking(true), so on the main thread two applies
    // cannot both get past it.
    if (m_isWorking)
        co_return ApplyOutcome{ApplyOutcome::Status::Busy};
    // Taken before the request because setItems replaces the list it compares with; afterwards the
    // lines just added would count as already on the card.
    const ChecklistApplyPreview preview = previewApply(checklistTemplate);
    setWorking(true);
    QSet<QString> before;
    for (const ChecklistItem &item : std::as_const(m_items))
        before.insert(item.id);

    QPointer<CardChecklistStore> self(this);
    try {
        QList<ChecklistItem> rows = co_await repository().applyTemplate(m_cardID, checklistTemplate.id);
        // Counted from locals before the store is checked, so the caller gets the right number
        // even when the store went away during the wait.
        const qint64 added = gainedLines(rows, before, checklistTemplate);
        if (!self)
            co_return ApplyOutcome{ApplyOutcome::Status::Applied, added};
        setItems(std::move(rows));
        QStringList sentences;
        if (added > 0)
            sentences.append(
                QStringLiteral(u"Added %1 %2 from “%3”.")
                    .arg(added)
                    .arg(added == 1 ? QStringLiteral("item") : QStringLiteral("items"), checklistTemplate.name));
        else
            sentences.append(QStringLiteral(u"Nothing new in “%1”.").arg(checklistTemplate.name));
        // The skipped and overflow counts come from the preview, the added count from the answer.
        // With 2 added, 1 skipped and none over the cap, the notice reads: Added 2 items from
        // “Party”. 1 was already on this card.
        if (preview.skipped > 0)
            sentences.append(QStringLiteral("%1 %2 already on this card.")
                                 .arg(preview.skipped)
                                 .arg(preview.skipped == 1 ? QStringLiteral("was") : QStringLiteral("were")));
        if (preview.overCap > 0)
            sentences.append(QStringLiteral(u"%1 didn’t fit (%2 items at most).")
                                 .arg(preview.overCap)
                                 .arg(ChecklistRules::maxItems));
        setNotice(sentences.join(QLatin1Char(' ')));
        // loadTemplates handles a failed read itself, so one here does not turn the finished apply
        // into a failure. The flag stays up meanwhile, and another apply is answered Busy.
        co_await loadTemplates();
        if (self)
            setWorking(false);
        co_return ApplyOutcome{ApplyOutcome::Status::Applied, added};
    } catch (const std::exception &error) {
        if (!self)
            co_return ApplyOutcome{};
        setLastError(ChecklistRepository::errorMessage(error, QStringLiteral("Couldn't add the template.")));
        // The backend says the template is gone, so it leaves the list here too and cannot be
        // picked again.
        if (hasHint(error, QLatin1StringView("planner_checklist_template_missing"))) {
            QList<ChecklistTemplate> templates = m_templates;
            templates.removeIf([&](const ChecklistTemplate &t) { return t.id == checklistTemplate.id; });
            setTemplates(std::move(templates));
        }
        setWorking(false);
        co_return ApplyOutcome{};
    }
}

QCoro::Task<CardChecklistStore::SaveTemplateResult> CardChecklistStore::saveAsTemplate(QString name)
{
    // The lines are taken from the items before the first wait, so edits made while the request
    // runs do not reach the template.
    co_return co_await saveTemplate(std::move(name), ChecklistRules::templateItems(m_items));
}

QCoro::Task<CardChecklistStore::SaveTemplateResult> CardChecklistStore::saveTemplate(QString name,
                                                                                     QList<ChecklistTemplateItem> lines)
{
    const QString tidied = ChecklistRules::normalizeTemplateName(name);
    if (tidied.isEmpty() || lines.isEmpty()) {
        setLastError(emptyOrTooLong);
        co_return Failed{};
    }
    // Names are compared without regard to case: "groceries" meets an existing "Groceries" and is
    // answered NameTaken without a request.
    const auto sameName = [&tidied](const ChecklistTemplate &t) { return lowered(t.name) == lowered(tidied); };
    for (const ChecklistTemplate &existing : std::as_const(m_templates)) {
        if (sameName(existing))
            co_return NameTaken{existing};
    }

    setWorking(true);
    QPointer<CardChecklistStore> self(this);
    try {
        const ChecklistTemplate stored = co_await repository().createTemplate(
            QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(), m_userID, m_organizationID, tidied, lines);
        // The backend has stored the template by now, so the result is Saved even though there is
        // no store left to list it.
        if (!self)
            co_return Saved{stored};
        setTemplates(ChecklistRules::sortedByName(m_templates + QList<ChecklistTemplate>{stored}));
        setWorking(false);
        co_return Saved{stored};
    } catch (const std::exception &error) {
        if (!self)
            co_return Failed{};
        // 23505 is PostgreSQL's unique violation. That case drops out of the handler with the flag
        // still up, because C++ does not allow co_await inside a catch block and the templates
        // must be read again.
        if (!hasCode(error, QLatin1StringView("23505"))) {
            setLastError(ChecklistRepository::errorMessage(error, QStringLiteral("Couldn't save the template.")));
            setWorking(false);
            co_return Failed{};
        }
    }
    // The name is taken on the backend by a template this list did not have yet.
    co_await loadTemplates();
    if (!self)
        co_return NameTaken{};
    // Stays empty when the reload failed or its list does not hold the name; the caller then
    // learns that the name is taken, but not by which template.
    std::optional<ChecklistTemplate> existing;
    for (const ChecklistTemplate &candidate : std::as_const(m_templates)) {
        if (sameName(candidate)) {
            existing = candidate;
            break;
        }
    }
    setWorking(false);
    co_return NameTaken{existing};
}

QCoro::Task<std::optional<ChecklistTemplate>>
CardChecklistStore::updateTemplate(ChecklistTemplate checklistTemplate, std::optional<QString> name,
                                   std::optional<QList<ChecklistTemplateItem>> lines)
{
    // Without a name or without lines, that part stays nullopt down to the repository, which
    // leaves it out of the patch. A value that is given but empty is refused before any request.
    std::optional<QString> tidied;
    if (name) {
        tidied = ChecklistRules::normalizeTemplateName(*name);
        if (tidied->isEmpty()) {
            setLastError(emptyOrTooLong);
            co_return std::nullopt;
        }
    }
    if (lines && lines->isEmpty()) {
        setLastError(QStringLiteral("A template needs at least one item."));
        co_return std::nullopt;
    }
    setWorking(true);
    QPointer<CardChecklistStore> self(this);
    try {
        const ChecklistTemplate changed = co_await repository().updateTemplate(checklistTemplate.id, tidied, lines);
        if (!self)
            co_return changed;
        QList<ChecklistTemplate> templates = m_templates;
        // Replaces the entry in place by id; a template that is not in the list is not added. The
        // list is sorted again because the name may have changed.
        for (ChecklistTemplate &t : templates) {
            if (t.id == changed.id)
                t = changed;
        }
        setTemplates(ChecklistRules::sortedByName(std::move(templates)));
        setWorking(false);
        co_return changed;
    } catch (const std::exception &error) {
        if (!self)
            co_return std::nullopt;
        setLastError(ChecklistRepository::errorMessage(error, QStringLiteral("Couldn't save the template.")));
        setWorking(false);
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ChecklistTemplate>>
CardChecklistStore::replaceTemplateItems(ChecklistTemplate checklistTemplate)
{
    // Keyed by lowercased title, and the first of several lines with the same title wins.
    QHash<QString, ChecklistTemplateItem> existing;
    for (const ChecklistTemplateItem &line : std::as_const(checklistTemplate.items)) {
        const QString key = lowered(line.title);
        if (!existing.contains(key))
            existing.insert(key, line);
    }
    QList<ChecklistTemplateItem> lines;
    // The card decides which lines there are and how they are spelled; the old template gives back
    // the extra of lines it already had. If it holds "Milk" and the card has "milk" and "Bread",
    // the result is "milk" with the extra of "Milk", and "Bread" as templateItems made it. Should
    // no lines come out, updateTemplate refuses the change.
    for (const ChecklistTemplateItem &line : ChecklistRules::templateItems(m_items)) {
        const auto match = existing.constFind(lowered(line.title));
        lines.append(match == existing.cend() ? line : ChecklistTemplateItem(line.title, match->extra));
    }
    co_return co_await updateTemplate(std::move(checklistTemplate), std::nullopt, std::move(lines));
}

QCoro::Task<bool> CardChecklistStore::deleteTemplate(ChecklistTemplate checklistTemplate)
{
    QPointer<CardChecklistStore> self(this);
    try {
        // Throws when no row was deleted, so the code below runs only once the backend has really
        // removed the template.
        co_await repository().deleteTemplate(checklistTemplate.id);
        if (!self)
            co_return true;
        QList<ChecklistTemplate> templates = m_templates;
        templates.removeIf([&](const ChecklistTemplate &t) { return t.id == checklistTemplate.id; });
        setTemplates(std::move(templates));
        co_return true;
    } catch (const std::exception &error) {
        if (!self)
            co_return false;
        setLastError(ChecklistRepository::errorMessage(error, QStringLiteral("Couldn't delete the template.")));
        co_return false;
    }
}
