#include "OlvarApp/Account/ChangePasswordSheet.h"
#include "OlvarApp/Boards/ArchiveSheet.h"
#include "OlvarApp/Boards/NewBoardPrompt.h"
#include "OlvarApp/Boards/PipelineEditorSheet.h"
#include "OlvarApp/Calendar/MoveToDateSheet.h"
#include "OlvarApp/Checklist/ChecklistTemplateManager.h"
#include "OlvarApp/Checklist/ChecklistTypedConfirmation.h"
#include "OlvarApp/CardInspector/CardSectionsSheet.h"
#include "OlvarApp/Deals/OptionalDayField.h"
#include "OlvarApp/Ideas/AddIdeaSheet.h"
#include "OlvarApp/Ideas/TagManagerView.h"
#include "OlvarApp/Tasks/TaskScheduleRow.h"
#include "OlvarApp/Team/InviteTeammateSheet.h"
#include "OlvarData/CardSections/CardSectionsStore.h"
#include "OlvarData/Boards/BoardsStore.h"
#include "OlvarData/Ideas/IdeasStore.h"
#include "OlvarUI/Components/AddCardSheet.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Theme/Tokens.h"

#include "ScreenSuiteEnvironment.h"
#include "tests/OlvarUI/Pictures.h"
#include "tests/Support/UnreachableBackend.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <functional>

using namespace Pictures;

namespace {

using SheetMaker = std::function<QDialog *(QWidget *window)>;
// Puts a control into the window and opens its popover.
using PopoverOpener = std::function<void(QWidget *window)>;

const QString me = QStringLiteral("00000000-0000-4000-8000-000000000001");

// Stores of a user with nothing cached; the backend never answers.
IdeasStore *ideasStore(QObject *owner)
{
    return new IdeasStore(unreachable(), me, std::nullopt, owner);
}
BoardsStore *boardsStore(QObject *owner)
{
    return new BoardsStore(unreachable(), me, std::nullopt, owner);
}

PlannerCard card()
{
    PlannerCard c;
    c.id = QStringLiteral("c1");
    c.title = QStringLiteral("Desk setup tour");
    return c;
}

// One row per thing and appearance, named after both.
template<typename Thing>
void addInBothAppearances(const QList<std::pair<const char *, Thing>> &things)
{
    for (const auto &[name, thing] : things)
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            QTest::addRow("%s-%s", name, qPrintable(suffix(appearance))) << thing << appearance;
}

// The sheets' edge colour at the middle of each side of `place` in `shown`; the picture is kept.
bool edgeOnFourSides(const QImage &shown, const QRect &place, Appearance appearance, const QString &picture)
{
    QDir().mkpath(QStringLiteral(OLVAR_PICTURES_DIR));
    shown.save(QStringLiteral(OLVAR_PICTURES_DIR "/%1-%2.png").arg(picture, QString::fromUtf8(QTest::currentDataTag())));
    const QColor edge = OColors::sheetEdge.resolve(appearance);
    for (const QPoint side : {QPoint(place.left(), place.center().y()), QPoint(place.right(), place.center().y()),
                              QPoint(place.center().x(), place.top()), QPoint(place.center().x(), place.bottom())})
        if (!near(shown.pixelColor(side), edge, 2)) {
            qWarning() << "not the edge at" << side << shown.pixelColor(side).name();
            return false;
        }
    return true;
}

QWidget *scrimOf(QDialog *sheet)
{
    const auto *presenter = sheet->findChild<SheetPresenter *>(QString(), Qt::FindDirectChildrenOnly);
    return presenter ? presenter->scrim() : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(SheetMaker)
Q_DECLARE_METATYPE(PopoverOpener)

class TestAppSheets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_environment.prepare(); }

    // A week starts on one day in every calendar, as the board's month grid and the tasks' week
    // strip start it, also where the locale starts weeks on Monday.
    void weeksStartOnOneDay()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TaskScheduleRow row(QStringLiteral("Due"), QStringLiteral("calendar"),
                            [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 0)); });
        row.setState(true, QDateTime(QDate(2026, 12, 16), QTime(9, 0)), false);
        row.show();
        row.setPickerShown(true);
        MoveToDateSheet move(card(), QDateTime::currentDateTime());
        QLocale::setDefault(before);
        QVERIFY(row.monthPicker());
        QCOMPARE(row.monthPicker()->firstDayOfWeek(), Qt::Sunday);
        QCOMPARE(move.picker()->firstDayOfWeek(), Qt::Sunday);
        // The month opens in a popover of its own.
        for (const Appearance appearance : {Appearance::Light, Appearance::Dark})
            Pictures::render(*row.monthPicker()->window(), appearance, QStringLiteral("task-date-picker"));
        Pictures::setAppearance(Appearance::Light);
    }

    // In the dark a sheet and its window are both near black: only the dimming and the sheet's
    // edge set it apart. Every window-modal sheet of the screens shows both, and closing it gives
    // the window back undimmed.
    void eachSheetStandsApartAndLeavesNoDimming_data()
    {
        QTest::addColumn<SheetMaker>("make");
        QTest::addColumn<Appearance>("appearance");
        const QList<std::pair<const char *, SheetMaker>> sheets{
            {"move-to-date", [](QWidget *w) { return new MoveToDateSheet(card(), QDateTime::currentDateTime(), w); }},
            {"new-board", [](QWidget *w) { return new NewBoardPrompt(w); }},
            {"new-card",
             [](QWidget *w) {
                 // It never closes itself: its screen closes it when it asks to cancel.
                 auto *sheet = new AddCardSheet(QStringLiteral("Idea"), ContentPlatform::Youtube, w);
                 QObject::connect(sheet, &AddCardSheet::cancelRequested, sheet, &QDialog::accept);
                 return sheet;
             }},
            {"archive", [](QWidget *w) { return new ArchiveSheet(boardsStore(w), nullptr, w); }},
            {"pipeline-stages", [](QWidget *w) { return new PipelineEditorSheet(boardsStore(w), w); }},
            {"new-stage", [](QWidget *w) { return new NewStageSheet(w); }},
            {"rename-stage", [](QWidget *w) { return new RenameStageSheet(QStringLiteral("Filming"), w); }},
            {"new-idea",
             [](QWidget *w) {
                 return new AddIdeaSheet(
                     ideasStore(w), [] { return true; }, w);
             }},
            {"tags",
             [](QWidget *w) {
                 return new TagManagerView(
                     ideasStore(w), [] { return true; }, w);
             }},
            {"invite-teammate", [](QWidget *w) { return new InviteTeammateSheet(nullptr, w); }},
            {"checklist-templates",
             [](QWidget *w) { return new ChecklistTemplateManager(nullptr, {}, QStringLiteral("Desk tour"), w); }},
            {"typed-confirmation",
             [](QWidget *w) {
                 return new ChecklistTypedConfirmation(QStringLiteral("Delete template?"), QStringLiteral("It goes."),
                                                       QStringLiteral("Delete"), true, w);
             }},
            {"change-password", [](QWidget *w) { return new ChangePasswordSheet(nullptr, w); }},
        };
        addInBothAppearances(sheets);
    }
    void eachSheetStandsApartAndLeavesNoDimming()
    {
        QFETCH(SheetMaker, make);
        QFETCH(Appearance, appearance);
        setAppearance(appearance);
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(1000, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage before = withWindowOver(window, nullptr);

        const QPointer<QDialog> sheet = make(&window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        const QPointer<QWidget> scrim = scrimOf(sheet);
        QVERIFY(scrim && scrim->isVisible());
        QCOMPARE(scrim->geometry(), window.rect());

        const QImage shown = withWindowOver(window, sheet);
        const QRect place(window.mapFromGlobal(sheet->mapToGlobal(QPoint())), sheet->size());
        QVERIFY(edgeOnFourSides(shown, place, appearance, QStringLiteral("sheet")));
        QVERIFY(shown.pixelColor(3, 3).lightness() < before.pixelColor(3, 3).lightness());

        // Escape still closes it, from wherever the keyboard is in it.
        QWidget *keyboard = sheet->focusWidget() ? sheet->focusWidget() : sheet.data();
        QTest::keyClick(keyboard, Qt::Key_Escape);
        QTRY_VERIFY(!sheet);
        QTRY_VERIFY(!scrim);
        QCOMPARE(withWindowOver(window, nullptr), before);
    }

    // A popover floats over the card or the task it belongs to without dimming it; in the dark
    // only its edge keeps it from melting into what lies below.
    void eachPopoverShowsTheSheetEdge_data()
    {
        QTest::addColumn<PopoverOpener>("open");
        QTest::addColumn<Appearance>("appearance");
        const QList<std::pair<const char *, PopoverOpener>> popovers{
            {"deal-day",
             [](QWidget *w) {
                 auto *field = new OptionalDayField({QStringLiteral("Payment due"), false},
                                                    QStringLiteral("2026-12-15"), true, w);
                 field->show();
                 field->pickerButton()->click();
             }},
            {"task-schedule",
             [](QWidget *w) {
                 auto *row = new TaskScheduleRow(QStringLiteral("Due"), QStringLiteral("calendar"),
                                                 [] { return QDateTime(QDate(2026, 12, 15), QTime(9, 0)); }, w);
                 row->setState(true, QDateTime(QDate(2026, 12, 16), QTime(9, 0)), false);
                 row->show();
                 row->setPickerShown(true);
             }},
            {"card-sections",
             [](QWidget *w) {
                 auto *store = new CardSectionsStore(unreachable(), me, w);
                 auto *button = new CustomizeCardButton(store, {}, w);
                 button->show();
                 button->openSheet();
             }},
        };
        addInBothAppearances(popovers);
    }
    void eachPopoverShowsTheSheetEdge()
    {
        QFETCH(PopoverOpener, open);
        QFETCH(Appearance, appearance);
        setAppearance(appearance);
        QWidget window;
        window.resize(600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open(&window);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QWidget *popover = QApplication::activePopupWidget();
        QVERIFY(QTest::qWaitForWindowExposed(popover));
        QVERIFY(edgeOnFourSides(popover->grab().toImage(), popover->rect(), appearance, QStringLiteral("popover")));
        popover->close();
    }

    // The new template form opens over the templates sheet and covers it whole, so none of the
    // list's controls show around it; closing it leaves the templates sheet as it was.
    void theNewTemplateFormCoversTheTemplates()
    {
        setAppearance(Appearance::Dark);
        QWidget window;
        window.resize(1000, 760);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ChecklistPermissions canEdit;
        canEdit.canEdit = true;
        auto *manager = new ChecklistTemplateManager(nullptr, canEdit, QStringLiteral("Desk tour"), &window);
        manager->setAttribute(Qt::WA_DeleteOnClose);
        manager->open();
        QVERIFY(QTest::qWaitForWindowExposed(manager));
        const QPointer<QWidget> windowScrim = scrimOf(manager);

        manager->startCreating();
        const QPointer<ChecklistGuardedSheet> form = manager->creationSheet();
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QCOMPARE(form->geometry(), manager->geometry());
        const QPointer<QWidget> managerScrim = scrimOf(form);
        QVERIFY(managerScrim && managerScrim->parentWidget() == manager);
        withWindowOver(window, form)
            .save(QStringLiteral(OLVAR_PICTURES_DIR "/sheet-new-template-over-templates-dark.png"));

        form->done(QDialog::Rejected);
        QTRY_VERIFY(!managerScrim);
        QVERIFY(windowScrim && windowScrim->isVisible());
        manager->done(QDialog::Rejected);
        QTRY_VERIFY(!windowScrim);
    }

private:
    ScreenSuiteEnvironment m_environment;
};

QTEST_MAIN(TestAppSheets)
#include "tst_appsheets.moc"
