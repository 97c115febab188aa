/*
 * Turns share, editor and comment records into the sheet's wording, and decides which drafts and
 * addresses are acceptable. The functions keep no state; those that show a relative time take
 * "now" from the caller, so lines built with the same value agree. An empty optional means there
 * is nothing to show or open. Draft lengths are counted in graphemes, not UTF-16 units.
 */
#include "OlvarApp/ScriptComments/ScriptCommentsTexts.h"

#include "OlvarCore/Script/ScriptCommentRules.h"
#include "OlvarCore/Text/UnicodeText.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace ScriptCommentsTexts {

namespace {

// A grapheme belongs to a word when it starts with a letter or a number; marks that follow a
// letter stay with it, so a decomposed "é" is one character of its word.
bool isWordCharacter(QStringView grapheme)
{
    // The empty test comes first because scalarAt() is asked for index 0.
    return !grapheme.isEmpty() && QChar::isLetterOrNumber(UnicodeText::scalarAt(grapheme, 0));
}

} // namespace

QString initials(const QString &name)
{
    QStringList firsts;
    bool inWord = false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    qsizetype start = 0;
    // Ends at two initials or when the finder returns -1. Only the step from a non-word character
    // into a word adds one, so "ana maria lopez" gives "AM", and an apostrophe splits too:
    // "O'Neil" gives "ON".
    for (qsizetype end = finder.toNextBoundary(); end != -1 && firsts.size() < 2; end = finder.toNextBoundary()) {
        const QStringView grapheme = QStringView(name).mid(start, end - start);
        start = end;
        const bool word = isWordCharacter(grapheme);
        if (word && !inWord)
            firsts.append(grapheme.toString());
        inWord = word;
    }
    // Upper-casing can lengthen the text: a lone "ß" becomes "SS".
    const QString result = firsts.join(QString()).toUpper();
    return result.isEmpty() ? QStringLiteral("?") : result;
}

QString buttonTitle(qint64 openCount)
{
    if (openCount < 1)
        return QStringLiteral("Comments");
    return QStringLiteral("Comments · %1 open").arg(openCount);
}

QString buttonAccessibleName(qint64 openCount)
{
    if (openCount < 1)
        return QStringLiteral("Comments and sharing");
    return QStringLiteral("Comments, %1 open").arg(openCount);
}

QString resolvedDisclosure(qsizetype count)
{
    return QStringLiteral("Resolved (%1)").arg(count);
}

QString visitorSummary(const ScriptShare &share, const QDateTime &now)
{
    const qint64 n = share.viewCount;
    if (n < 1)
        return QStringLiteral("Not opened yet");
    QString line = QStringLiteral("Opened by ")
        + (n == 1 ? QStringLiteral("1 visitor") : QString::number(n) + QStringLiteral(" visitors"));
    if (share.lastViewedAt)
        line += QStringLiteral(" · last ") + ScriptCommentRules::relativeTime(*share.lastViewedAt, now);
    return line;
}

std::optional<QString> editingNowNote(const ScriptShare &share, const QDateTime &now)
{
    const std::optional<QString> name = share.editingNow(now);
    if (!name)
        return std::nullopt;
    return *name + QStringLiteral(" is editing through the link now. Script changes here wait until they stop.");
}

std::optional<QString> lastLinkEdit(const ScriptShare &share, const QDateTime &now)
{
    if (!share.linkEditedAt)
        return std::nullopt;
    QString line = QStringLiteral("Last edited through the link");
    // A name the server left empty is no name to show.
    if (share.linkEditedByName && !share.linkEditedByName->trimmed().isEmpty())
        line += QStringLiteral(" by ") + *share.linkEditedByName;
    // Without a usable name the line still tells the time, as in "Last edited through the link ·
    // 2h ago".
    return line + QStringLiteral(" · ") + ScriptCommentRules::relativeTime(*share.linkEditedAt, now);
}

QString editorDetail(const ScriptShareEditor &editor, const QDateTime &now)
{
    // A removed editor gets this line alone, without address, count or date.
    if (editor.isRemoved())
        return QStringLiteral("Can’t edit any more");
    QStringList parts;
    if (editor.email && !editor.email->isEmpty())
        parts.append(*editor.email);
    // Added even for zero, as "0 edits", so the joined line is never empty.
    parts.append(editor.editCount == 1 ? QStringLiteral("1 edit")
                                       : QString::number(editor.editCount) + QStringLiteral(" edits"));
    if (editor.lastEditedAt)
        parts.append(QStringLiteral("last ") + ScriptCommentRules::relativeTime(*editor.lastEditedAt, now));
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> composerCounter(const QString &draft)
{
    const qsizetype count = UnicodeText::graphemeCount(draft);
    // 1800 characters still show nothing; 1801 is the first count shown.
    if (count <= 1800)
        return std::nullopt;
    return QStringLiteral("%1/%2").arg(count).arg(ScriptCommentRules::bodyMax);
}

bool isOverLimit(const QString &draft)
{
    // A draft of exactly bodyMax characters is within the limit. The draft is measured as typed,
    // before any tidying.
    return UnicodeText::graphemeCount(draft) > ScriptCommentRules::bodyMax;
}

bool isPostable(const QString &draft)
{
    // Leaves the decision to tidyBody(): a draft can be posted when that returns a body.
    return ScriptCommentRules::tidyBody(draft).has_value();
}

QString deleteTitle(const ScriptComment &comment)
{
    // A comment with a parent is a reply. One without is the root, so its thread goes with it, and
    // deleteMessage() makes the same split.
    return comment.parentId ? QStringLiteral("Delete this reply?") : QStringLiteral("Delete this thread?");
}

QString deleteMessage(const ScriptComment &comment)
{
    return comment.parentId ? QStringLiteral("The reply is deleted for everyone.")
                            : QStringLiteral("The comment and its replies are deleted for everyone.");
}

QString removeEditorMessage(const ScriptShareEditor &editor)
{
    return editor.name
        + QStringLiteral(" can still read the link but can’t edit the script any more. You can restore them later.");
}

std::optional<QUrl> visitorMailURL(const std::optional<QString> &email)
{
    // With exactly one "@" established here, indexOf() below can't return -1.
    if (!email || email->count(u'@') != 1)
        return std::nullopt;
    const QString &address = *email;
    const qsizetype at = address.indexOf(u'@');
    if (at == 0 || at == address.size() - 1)
        return std::nullopt;
    // Steps by whole scalars, so a character stored as a surrogate pair is classified as one and
    // not as two halves.
    for (qsizetype i = 0; i < address.size(); i = UnicodeText::nextScalarIndex(address, i)) {
        const char32_t c = UnicodeText::scalarAt(address, i);
        // Commas and semicolons separate recipients; "?" and "#" would start a query or a fragment
        // if anything ever decoded the path.
        if (UnicodeText::isWhitespaceOrNewline(c) || QChar::category(c) == QChar::Other_Control
            || QChar::category(c) == QChar::Other_Format || c == U',' || c == U';' || c == U'?' || c == U'#')
            return std::nullopt;
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // DecodedMode takes "%" literally: "%2C" in the address stays those three characters and
    // doesn't turn into a comma.
    url.setPath(address, QUrl::DecodedMode);
    if (!url.isValid() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return url;
}

QUrl shareMailURL(const QUrl &link)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The link is encoded once as a URL and again as a value, so its own "&" becomes "%26" and
    // can't start another mail field. A "%20" in it becomes "%2520", which the mail program
    // decodes back to "%20". StrictMode keeps these escapes as written.
    url.setQuery(QStringLiteral("body=") + QString::fromLatin1(QUrl::toPercentEncoding(link.toString(QUrl::FullyEncoded))),
                 QUrl::StrictMode);
    return url;
}

} // namespace ScriptCommentsTexts
