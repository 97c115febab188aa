#pragma once

#include <QWidget>

#include <optional>

class ChecklistCapsuleButton;
class OSymbolButton;
class QLabel;
class QAbstractButton;

// An optional calendar day of a deal: the day with a calendar popup and a clear button, an
// "Add date" capsule when there is none, or the day as read-only text. A key that names no day
// counts as no day. It keeps nothing: the caller sets the new day once it is stored.
class OptionalDayField : public QWidget
{
    Q_OBJECT

public:
    struct Config
    {
        std::optional<QString> label;
        bool compact = false;
    };

    OptionalDayField(Config config, std::optional<QString> day, bool editable, QWidget *parent = nullptr);

    const std::optional<QString> &day() const { return m_day; }
    void setDay(const std::optional<QString> &day);
    void setEditable(bool editable);

    // The pieces on screen now; absent when the current state has none.
    QAbstractButton *pickerButton() const;
    OSymbolButton *clearButton() const;
    ChecklistCapsuleButton *addButton() const;
    QLabel *readOnlyText() const;
    // What the value shows: the picked day, the relative day, "—" or nothing.
    QString shownText() const;

    // Today's key in the local calendar: what "Add date" sets and what relative days count from.
    static QString todayKey();

    // The calendar popup under the day; picking a day sends it.
    void openPicker();
    void addToday();
    void clear();

signals:
    void changed(const std::optional<QString> &day);

private:
    void rebuild();
    std::optional<QDate> readDay() const;

    Config m_config;
    std::optional<QString> m_day;
    bool m_editable;
    QWidget *m_value = nullptr;
};
