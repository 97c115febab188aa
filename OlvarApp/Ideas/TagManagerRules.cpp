/*
 * Holds the tag manager's wording, its palette of colour keys and its small decisions as plain
 * functions: the answers depend on the arguments alone, and the only thing kept between calls is
 * one constant list.
 */
#include "OlvarApp/Ideas/TagManagerRules.h"

#include "OlvarCore/Text/UnicodeText.h"

namespace TagManagerRules {

const QStringList &colorKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const QStringList keys{QStringLiteral("slate"), QStringLiteral("red"),  QStringLiteral("orange"),
                                  QStringLiteral("amber"), QStringLiteral("green"), QStringLiteral("teal"),
                                  QStringLiteral("blue"),  QStringLiteral("purple"), QStringLiteral("pink")};
    return keys;
}

bool ringOn(const QString &swatchKey, const QString &selection)
{
    return swatchKey == selection;
}

bool canAdd(const QString &name)
{
    // " a " passes because "a" is left after trimming; an empty name, or one of two spaces, leaves
    // nothing and is refused.
    return !UnicodeText::trimmedSpacesAndTabs(name).isEmpty();
}

QString deleteButtonText(const QString &name)
{
    return QStringLiteral("Delete \u201C") + name + QStringLiteral("\u201D");
}

QString deleteMessage(const QString &name)
{
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D will be removed from every idea. This can't be undone.");
}

QString emptyText(bool canManageTags)
{
    return canManageTags ? QStringLiteral("No tags yet. Create one above to organize your saved ideas.")
                         : QStringLiteral("No tags in this workspace yet. The workspace owner can add them.");
}

} // namespace TagManagerRules
