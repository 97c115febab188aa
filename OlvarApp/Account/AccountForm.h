#pragma once

#include "OlvarUI/Theme/Appearance.h"

#include "Platform/HumanVerification/HumanVerifier.h"

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <optional>

class QPushButton;
class QStackedLayout;

struct ODynamicColor;

// The pieces the sign-in and account forms share.
namespace AccountForm {

// Paints the widget on the paper background.
void paper(QWidget *widget);
// A sheet of the account screens: window-modal, of a fixed size, on paper.
void dressSheet(QDialog *sheet, const QString &title, QSize size);
// The centred column of a full-window form (at most 380 wide) with the brand, a title and a line
// under it; the caller adds the form and the foot to the returned layout.
QVBoxLayout *brandedColumn(QWidget *screen, const QString &title, const QString &subtitle, QWidget **column);

// The body of a sheet that swaps its form for a confirmation: pages stacked at the top, the
// closing button ("Cancel", later "Done") at the bottom right.
struct SheetBody
{
    QStackedLayout *pages;
    QAbstractButton *close;
};
SheetBody sheetBody(QDialog *sheet, int spacing);
// A page of a sheet body: a column with 12 between its rows.
QVBoxLayout *addPage(const SheetBody &body, QDialog *sheet);

// Verifies that a person is asking, then makes the request with the token. Nothing back when
// both went through, else the description of the error that stopped them.
QCoro::Task<std::optional<QString>> verifiedRequest(HumanVerifierFactory verifiers,
                                                    std::function<QCoro::Task<void>(QString token)> request);

// A label that shows its text as plain text (server sentences and addresses are never markup).
QLabel *label(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent);
// A text field on the design system's field surface; returns the field, adds the frame to the parent.
QLineEdit *field(const QString &placeholder, bool secure, QWidget **frame, QWidget *parent);
// Empties a password field so that its text does not linger in memory after use.
void wipe(QLineEdit *field);
// Shows or hides a row with the short opacity fade the forms use for their message lines.
void fade(QWidget *widget, bool visible);

// A small spinning arc: the forms' progress indicator.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    Spinner(const ODynamicColor &tint, int size, QWidget *parent = nullptr);
    void setTint(QColor tint);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QColor m_tint;
    QTimer m_turn;
    int m_angle = 0;
};

// The primary button of a form: ink capsule with the label in on-ink headline, or a small
// spinner while busy. Disabled while busy or not ready; dimmed to 0.55 only when not ready.
class PrimaryButton : public QAbstractButton
{
    Q_OBJECT

public:
    PrimaryButton(const QString &text, QWidget *parent = nullptr);

    void setState(bool ready, bool busy, bool otherwiseBlocked = false);
    bool isReady() const { return m_ready; }
    bool isBusy() const { return m_busy; }
    qreal drawnOpacity() const { return m_ready ? 1.0 : 0.55; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_ready = false;
    bool m_busy = false;
    Spinner *m_spinner;
};

// A borderless text button (links such as "Forgot password?").
QAbstractButton *plainButton(const QString &text, const QFont &font, const ODynamicColor &color, QWidget *parent);

} // namespace AccountForm
