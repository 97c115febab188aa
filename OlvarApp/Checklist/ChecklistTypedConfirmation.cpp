#include "OlvarApp/Checklist/ChecklistTypedConfirmation.h"

#include "OlvarApp/SectionLook/InspectorStyle.h"
#include "OlvarApp/Checklist/ChecklistSectionRules.h"
#include "OlvarUI/Components/SheetPresenter.h"
#include "OlvarUI/Theme/Fonts.h"
#include "OlvarUI/Theme/Tokens.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ChecklistTypedConfirmation::ChecklistTypedConfirmation(const QString &title, const QString &message,
                                                       const QString &action, bool gated, QWidget *parent)
    : QDialog(parent)
    , m_field(new QLineEdit(this))
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(320);
    SheetPresenter::attach(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(10);
    QLabel *heading = InspectorStyle::label(title, OFont::headline(), OColors::ink, this);
    heading->setWordWrap(true);
    column->addWidget(heading);
    QLabel *body = InspectorStyle::label(message, OFont::footnote(), OColors::inkSecondary, this);
    body->setWordWrap(true);
    column->addWidget(body);
    m_field->setPlaceholderText(QStringLiteral("Type delete"));
    m_field->setAccessibleName(QStringLiteral("Type delete"));
    m_field->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    column->addWidget(m_field);
    auto *buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_confirm = buttons->addButton(action, QDialogButtonBox::DestructiveRole);
    m_confirm->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    column->addWidget(buttons);
    if (gated) {
        m_confirm->setEnabled(false);
        connect(m_field, &QLineEdit::textChanged, this, [this] { m_confirm->setEnabled(isConfirmed()); });
    }
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        const bool word = isConfirmed();
        accept();
        if (word)
            emit confirmed();
    });
}

bool ChecklistTypedConfirmation::isConfirmed() const
{
    return ChecklistSectionRules::isConfirmWord(m_field->text());
}
