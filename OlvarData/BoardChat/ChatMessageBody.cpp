/*
 * Turns a message's plain text and the mentions chosen for it into the JSON body stored with the
 * message. Text and mention tokens are both cut into Graphemes and compared character by character
 * in composed form. children() walks the text once, emitting a mention node where a token matches
 * and gathering everything between matches into text nodes cut from the original text. document()
 * wraps the result in one paragraph.
 */
#include "OlvarData/BoardChat/ChatMessageBody.h"

#include <QJsonObject>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// A text cut into user-perceived characters, each kept as written and in composed form, so that
// equal-looking characters typed differently still match.
struct Graphemes
{
    // Offsets into the text in UTF-16 units. An e followed by a combining acute accent gives
    // starts 0 and 2 and a single composed character.
    QList<qsizetype> starts; // one more than there are characters: the last is the text's end
    QStringList composed;

    explicit Graphemes(const QString &text)
    {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qsizetype start = 0;
        starts.append(0);
        while (finder.toNextBoundary() != -1) {
            const qsizetype end = finder.position();
            if (end <= start)
                continue;
            composed.append(text.mid(start, end - start).normalized(QString::NormalizationForm_C));
            starts.append(end);
            start = end;
        }
    }

    qsizetype count() const { return composed.size(); }
};

QJsonObject textNode(const QString &text)
{
    return {{QStringLiteral("text"), text}};
}

// The visible name travels in the label, and the only child is an empty text node. For everyone
// the label is fixed, because such a mention has no id or label of its own.
QJsonObject mentionNode(const ChatMention &mention)
{
    QJsonObject target;
    if (mention.kind() == ChatMention::Kind::Everyone) {
        target = {{QStringLiteral("kind"), QStringLiteral("everyone")}, {QStringLiteral("label"), QStringLiteral("everyone")}};
    } else {
        target = {{QStringLiteral("kind"), QStringLiteral("user")},
                  {QStringLiteral("userId"), mention.id()},
                  {QStringLiteral("label"), mention.label()}};
    }
    return {{QStringLiteral("type"), QStringLiteral("mention")},
            {QStringLiteral("target"), target},
            {QStringLiteral("children"), QJsonArray{textNode(QString())}}};
}

} // namespace

namespace ChatMessageBody {

QJsonArray children(const QString &text, const QList<ChatMention> &mentions)
{
    if (mentions.isEmpty())
        return QJsonArray{textNode(text)};

    struct Token
    {
        ChatMention mention;
        Graphemes graphemes;
    };
    QList<Token> tokens;
    tokens.reserve(mentions.size());
    for (const ChatMention &mention : mentions)
        tokens.append({mention, Graphemes(mention.displayText())});
    // With Ann and Ann Lee both mentioned, "@Ann" tried first would match inside "@Ann Lee" and
    // leave " Lee" behind as text. Tokens of equal length keep the order they were given in.
    std::stable_sort(tokens.begin(), tokens.end(),
                     [](const Token &a, const Token &b) { return a.graphemes.count() > b.graphemes.count(); });

    const Graphemes characters(text);
    const auto tokenAt = [&](qsizetype position) -> const Token * {
        for (const Token &token : std::as_const(tokens)) {
            // A token of length 0 would match everywhere and never move the loop below forward.
            const qsizetype length = token.graphemes.count();
            if (length == 0 || position + length > characters.count())
                continue;
            bool same = true;
            for (qsizetype k = 0; k < length && same; ++k)
                same = characters.composed.at(position + k) == token.graphemes.composed.at(k);
            if (same)
                return &token;
        }
        return nullptr;
    };

    // "Hi @Bo!" with Bo mentioned has 7 characters: 0 to 2 become the text "Hi ", the token at 3
    // takes three, and "!" at 6 becomes the last text node.
    QJsonArray nodes;
    qsizetype position = 0;
    while (position < characters.count()) {
        if (const Token *token = tokenAt(position)) {
            nodes.append(mentionNode(token->mention));
            position += token->graphemes.count();
            continue;
        }
        const qsizetype bufferStart = position;
        // The character at the current position was just found to start no token, so it is taken
        // without a second test.
        do {
            ++position;
        } while (position < characters.count() && !tokenAt(position));
        const qsizetype from = characters.starts.at(bufferStart);
        nodes.append(textNode(text.mid(from, characters.starts.at(position) - from)));
    }
    // An empty text still gets one text node, so the paragraph is never without children.
    if (nodes.isEmpty())
        nodes.append(textNode(QString()));
    return nodes;
}

QJsonArray document(const QString &text, const QList<ChatMention> &mentions)
{
    return QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("paragraph")},
                                  {QStringLiteral("children"), children(text, mentions)}}};
}

} // namespace ChatMessageBody
