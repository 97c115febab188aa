/*
 * Turns a list of word segments into coloured text in a QTextDocument. write() wipes the document,
 * checks whether any segment is other than Equal, and then either leaves one quiet line or appends
 * the segments in order, each in the format of its kind. Deleted segments first pass through
 * struckThrough(), so the stroke is part of the characters and not of the format.
 */
#include "OlvarApp/Script/History/ScriptVersionComparison.h"

#include "OlvarUI/Presentation/PipelineStage.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace ScriptVersionComparison {

QString struckThrough(const QString &text)
{
    static constexpr char16_t overlay = 0x0336;
    QString out;
    // At most one overlay is added per UTF-16 unit, so twice the length is enough: "ab" becomes 4
    // units.
    out.reserve(text.size() * 2);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // Stepping by grapheme keeps a surrogate pair, or a letter and its combining accent, in one
    // piece before the stroke is added. At the end toNextBoundary() returns -1, which stops the
    // loop; empty text gives an empty result.
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        out += QStringView(text).sliced(start, end - start);
        out += QChar(overlay);
        start = end;
    }
    return out;
}

bool write(QTextDocument &document, const QList<DiffSegment> &segments, Appearance appearance)
{
    using Kind = DiffSegment::Kind;
    document.clear();
    // Only read: an undo record per run would cost as much again as writing it.
    document.setUndoRedoEnabled(false);
    document.setDefaultFont(OFont::body());
    QTextCursor cursor(&document);
    // An empty list counts as unchanged too, since any_of over nothing is false.
    const bool changed = std::any_of(segments.cbegin(), segments.cend(),
                                     [](const DiffSegment &segment) { return segment.kind != Kind::Equal; });
    if (!changed) {
        QTextCharFormat quiet;
        quiet.setForeground(OColors::inkTertiary.resolve(appearance));
        cursor.insertText(QStringLiteral("No text changes."), quiet);
        return false;
    }

    QTextCharFormat kept;
    kept.setForeground(OColors::ink.resolve(appearance));
    QTextCharFormat added;
    added.setForeground(PipelineStage::colorForKey(QStringLiteral("green")).value_or(QColor(Qt::darkGreen)));
    added.setFontWeight(QFont::DemiBold);
    QTextCharFormat removed;
    removed.setForeground(PipelineStage::colorForKey(QStringLiteral("red")).value_or(QColor(Qt::red)));
    const QString space(QLatin1Char(' '));
    // One edit block: outside one, every insert lays out the whole paragraph again to place the
    // cursor, which makes a long script's comparison quadratic.
    cursor.beginEditBlock();
    for (const DiffSegment &segment : segments) {
        switch (segment.kind) {
        case Kind::Equal:
            cursor.insertText(segment.text + space, kept);
            break;
        case Kind::Insert:
            cursor.insertText(segment.text + space, added);
            break;
        case Kind::Delete:
            cursor.insertText(struckThrough(segment.text) + space, removed);
            break;
        }
    }
    cursor.endEditBlock();
    return true;
}

} // namespace ScriptVersionComparison
