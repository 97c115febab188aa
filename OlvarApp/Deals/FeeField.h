#pragma once

#include "OlvarCore/Model/DealCurrency.h"

#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

// The agreed fee: the currency's symbol, then a field that reads "50k", "1.5L" or "₹1,50,000" and
// shows the amount formatted once committed; read-only text for those who may not change money.
class FeeField : public QWidget
{
    Q_OBJECT

public:
    FeeField(std::optional<double> amount, DealCurrency currency, bool editable, QWidget *parent = nullptr);

    const std::optional<double> &amount() const { return m_amount; }
    DealCurrency currency() const { return m_currency; }
    bool isEditable() const { return m_editable; }
    void setAmount(const std::optional<double> &amount);
    void setCurrency(DealCurrency currency);

    QString symbolText() const;
    // The text field, absent in the read-only form.
    QLineEdit *editor() const { return m_field; }
    // The read-only text, absent in the editable form.
    QLabel *readOnlyText() const { return m_text; }
    QString draft() const;

    void commit();

signals:
    // A new fee, or none to clear it.
    void committed(const std::optional<double> &amount);
    void invalid();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showAmount();
    bool isFocused() const;

    std::optional<double> m_amount;
    DealCurrency m_currency;
    bool m_editable;
    QLabel *m_symbol;
    QLineEdit *m_field = nullptr;
    QLabel *m_text = nullptr;
};
