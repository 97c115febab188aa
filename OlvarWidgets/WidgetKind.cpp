/*
 * Holds the fixed facts about the widgets: sizes and names per family, the catalogue of kinds with
 * their supported families, and the links they open. describe searches the catalogue built by
 * widgetBundle, so a kind's texts and families are kept in one place. The links use the
 * application's own URL scheme.
 */
#include "OlvarWidgets/WidgetKind.h"

#include <QCoreApplication>

QSize widgetSize(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::Small:
        return {170, 170};
    case WidgetFamily::Medium:
        return {364, 170};
    case WidgetFamily::Large:
        return {364, 382};
    }
    // Reached only by a value outside the enumeration, which gets the small size; familyName
    // returns an empty string for it.
    return {170, 170};
}

QString familyName(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::Small:
        return QCoreApplication::translate("OlvarWidgets", "Small");
    case WidgetFamily::Medium:
        return QCoreApplication::translate("OlvarWidgets", "Medium");
    case WidgetFamily::Large:
        return QCoreApplication::translate("OlvarWidgets", "Large");
    }
    return {};
}

const QList<WidgetDescription> &widgetBundle()
{
    // Built on the first call and kept for the life of the program. The translations are looked up
    // at that moment, so a translator must be installed before then to take effect.
    static const QList<WidgetDescription> bundle = {
        {WidgetKind::TodayTasks, QStringLiteral("OlvarTodayTasks"),
         QCoreApplication::translate("OlvarWidgets", "Today's Tasks"),
         QCoreApplication::translate("OlvarWidgets",
                                     "Your tasks for today \u2014 complete one with a single tap, no app needed."),
         {WidgetFamily::Small, WidgetFamily::Medium, WidgetFamily::Large}},
        {WidgetKind::BoardGlance, QStringLiteral("OlvarBoardGlance"),
         QCoreApplication::translate("OlvarWidgets", "Board Glance"),
         QCoreApplication::translate("OlvarWidgets", "Your content pipeline at a glance \u2014 counts by stage."),
         {WidgetFamily::Small, WidgetFamily::Medium}},
        {WidgetKind::QuickAdd, QStringLiteral("OlvarQuickAdd"), QCoreApplication::translate("OlvarWidgets", "Quick Add"),
         QCoreApplication::translate("OlvarWidgets", "One tap to add a task for today."),
         {WidgetFamily::Small}},
    };
    return bundle;
}

const WidgetDescription &describe(WidgetKind kind)
{
    for (const WidgetDescription &d : widgetBundle())
        if (d.kind == kind)
            return d;
    // A kind missing from the catalogue gets the first description, Today's Tasks. The returned
    // reference stays valid because the list is static and constant.
    return widgetBundle().constFirst();
}

namespace WidgetLinks {
QUrl tasks()
{
    // Parsed once on the first call; callers receive a cheap, implicitly shared copy.
    static const QUrl url(QStringLiteral("olvarplanner://tasks"));
    return url;
}
QUrl newTask()
{
    static const QUrl url(QStringLiteral("olvarplanner://tasks/new"));
    return url;
}
QUrl firstCard()
{
    static const QUrl url(QStringLiteral("olvarplanner://boards/card-first"));
    return url;
}
} // namespace WidgetLinks
