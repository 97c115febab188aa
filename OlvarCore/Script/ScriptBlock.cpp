/*
 * Builds script blocks, carries them to and from JSON, hashes them and reduces them to text. A
 * block holds further blocks, so coding, comparison and hashing go down through the children,
 * while the text functions stay at the top level. The test for an empty document starts from the
 * joined text and looks at kinds and children only when that text is empty.
 */
#include "OlvarCore/Script/ScriptBlock.h"

#include "OlvarCore/Text/UnicodeText.h"

ScriptBlock::ScriptBlock(QString id, ScriptBlockKind kind, QList<InlineRun> runs, QList<ScriptBlock> children,
                         bool checked)
    : id(std::move(id))
    , kind(std::move(kind))
    , runs(std::move(runs))
    , children(std::move(children))
    , checked(checked)
{ }

bool operator==(const ScriptBlock &, const ScriptBlock &) = default;

QString ScriptBlock::plainText() const
{
    QString text;
    for (const InlineRun &run : runs) {
        if (run.isMention()) {
            text += QLatin1Char('@');
            // A mention without a label still adds its "@", so a block that holds just such a
            // mention does not count as empty.
            if (run.mentionValue)
                text += *run.mentionValue;
        } else {
            text += run.text;
        }
    }
    return text;
}

ScriptBlock ScriptBlock::fromJson(const Json::ObjectReader &object)
{
    return ScriptBlock(object.required<QString>("id"), object.required<ScriptBlockKind>("kind"),
                       object.required<QList<InlineRun>>("runs"), object.required<QList<ScriptBlock>>("children"),
                       object.required<bool>("checked"));
}

void ScriptBlock::toJson(Json::ObjectWriter &object) const
{
    object.write("id", id);
    object.write("kind", kind);
    object.write("runs", runs);
    object.write("children", children);
    object.write("checked", checked);
}

size_t qHash(const ScriptBlock &block, size_t seed)
{
    size_t hash = qHashMulti(seed, block.id, block.kind, block.checked);
    for (const InlineRun &run : block.runs)
        hash = qHash(run, hash);
    for (const ScriptBlock &child : block.children)
        hash = qHash(child, hash);
    // The sizes go in last because runs and children are folded into one chain, which alone does
    // not record where the runs end and the children begin.
    return qHashMulti(hash, block.runs.size(), block.children.size());
}

namespace ScriptDocument {

QString plainText(const QList<ScriptBlock> &blocks)
{
    QStringList lines;
    lines.reserve(blocks.size());
    for (const ScriptBlock &block : blocks)
        lines.append(block.plainText());
    return UnicodeText::trimmed(lines.join(QLatin1Char('\n')));
}

bool isEffectivelyEmpty(const QList<ScriptBlock> &blocks)
{
    if (!plainText(blocks).isEmpty())
        return false;
    for (const ScriptBlock &block : blocks) {
        if (block.kind.is(ScriptBlockKind::Case::Divider) || block.kind.is(ScriptBlockKind::Case::RawHTML)
            || !block.children.isEmpty())
            return false;
    }
    return true;
}

} // namespace ScriptDocument
