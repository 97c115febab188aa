/*
 * Shows one card's image upload as two small buttons and an error alert, and keeps no upload state
 * of its own. Clicks go to the coordinator, directly or by way of the file dialog. The
 * coordinator's stateChanged and the controller's uploading signal come back to refresh(), which
 * sets the whole control anew from what the two report. Visibility decides whether the editor's
 * images are taken: showing the widget attaches the coordinator, and hiding it from within the
 * program or destroying it detaches the coordinator, which also cancels a running upload.
 */
#include "OlvarApp/Script/ScriptImageUploadButton.h"

#include "OlvarApp/Script/ScriptEditorController.h"
#include "OlvarApp/Script/ScriptImageUploadCoordinator.h"
#include "OlvarUI/Components/OSymbolButton.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>

namespace {

OSymbolButton *symbolButton(const QString &symbol, qreal size, QSizeF frame, QWidget *parent)
{
    OSymbolButton::Look look;
    look.symbol = symbol;
    look.symbolSize = size;
    look.frame = frame;
    look.round = false;
    auto *button = new OSymbolButton(look, parent);
    // A click leaves the keyboard focus where it was, so typing in the script can go on.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

ScriptImageUploadButton::ScriptImageUploadButton(ScriptEditorController *controller,
                                                 ScriptImageUploadCoordinator *coordinator, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_coordinator(coordinator)
    , m_add(symbolButton(QStringLiteral("photo.badge.plus"), 15, QSizeF(30, 26), this))
    , m_cancel(symbolButton(QStringLiteral("xmark.circle"), 13, QSizeF(24, 26), this))
{
    coordinator->setParent(this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_add);
    row->addWidget(m_cancel);
    m_add->setObjectName(QStringLiteral("addImageButton"));
    m_cancel->setObjectName(QStringLiteral("cancelImageButton"));
    m_cancel->setToolTip(QStringLiteral("Cancel image upload"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel image upload"));
    connect(m_add, &QAbstractButton::clicked, this, &ScriptImageUploadButton::chooseImage);
    connect(m_cancel, &QAbstractButton::clicked, coordinator, &ScriptImageUploadCoordinator::cancel);
    connect(controller, &ScriptEditorController::isUploadingImageChanged, this, &ScriptImageUploadButton::refresh);
    connect(coordinator, &ScriptImageUploadCoordinator::stateChanged, this, &ScriptImageUploadButton::refresh);
    refresh();
}

ScriptImageUploadButton::~ScriptImageUploadButton()
{
    // The coordinator gives up its upload while this button can still hear about it.
    disconnect(m_coordinator, nullptr, this, nullptr);
    // Called here because the coordinator, as a child, is deleted only in QWidget's destructor,
    // when this class's own members are already gone.
    m_coordinator->detach();
}

void ScriptImageUploadButton::refresh()
{
    const bool uploading = m_controller && m_controller->isUploadingImage();
    m_add->setEnabled(!uploading);
    m_add->setToolTip(uploading ? QStringLiteral("Uploading image\u2026")
                                : QStringLiteral("Add image, or drop an image into this field"));
    m_add->setAccessibleName(uploading ? QStringLiteral("Uploading image") : QStringLiteral("Add image"));
    OSymbolButton::Look look = m_add->look();
    look.symbol = uploading ? QStringLiteral("arrow.clockwise") : QStringLiteral("photo.badge.plus");
    m_add->setLook(look);
    m_cancel->setVisible(uploading);

    const std::optional<QString> message = m_coordinator->errorMessage();
    if (!message) {
        // Closing brings on the finished handler below, which finds the message already gone and
        // so does not set off another refresh.
        if (m_alert)
            m_alert->close();
        return;
    }
    if (m_alert) {
        m_alert->setMessage(*message);
        return;
    }
    m_alert = new OAlert(QStringLiteral("Couldn't add the image"),
                         message->isEmpty() ? QStringLiteral("Try again.") : *message, this);
    m_alert->setObjectName(QStringLiteral("imageErrorAlert"));
    m_alert->setAttribute(Qt::WA_DeleteOnClose);
    // After a failed upload the prepared image is still kept and can be sent again; after a failed
    // preparation there is nothing to send, so only another image is offered.
    if (m_coordinator->canRetry()) {
        QPushButton *retry = m_alert->addButton(QStringLiteral("Retry"), OAlert::Role::Default);
        connect(retry, &QPushButton::clicked, m_coordinator, &ScriptImageUploadCoordinator::retry);
    }
    QPushButton *another = m_alert->addButton(QStringLiteral("Choose another image"), OAlert::Role::Default);
    connect(another, &QPushButton::clicked, this, [this] {
        // Cleared first, so that refresh() closes the alert before the file dialog opens.
        m_coordinator->setErrorMessage(std::nullopt);
        chooseImage();
    });
    QPushButton *cancel = m_alert->addButton(QStringLiteral("Cancel"), OAlert::Role::Cancel);
    // This drops the kept image along with the message; the finished handler clears the message
    // alone.
    connect(cancel, &QPushButton::clicked, m_coordinator, &ScriptImageUploadCoordinator::cancel);
    connect(m_alert, &QDialog::finished, this, [this] {
        // Dismissed in any way: the message is gone.
        if (m_coordinator->errorMessage())
            m_coordinator->setErrorMessage(std::nullopt);
    });
    m_alert->open();
}

void ScriptImageUploadButton::chooseImage()
{
    auto *dialog = new QFileDialog(window(), QStringLiteral("Add image"));
    dialog->setObjectName(QStringLiteral("imageChooser"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("Images (*.png *.jpg *.jpeg *.heic *.heif *.webp *.gif *.tif *.tiff)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &file) {
        m_coordinator->accept({file, {}});
    });
    dialog->open();
}

void ScriptImageUploadButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window restored after minimising also comes through here; attach() returns early when the
    // input is already held, so a running upload goes on.
    m_coordinator->attach();
}

void ScriptImageUploadButton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide comes from the window system, as when the window is minimised, and leaves
    // the upload running. Any other hide gives the input up.
    if (!event->spontaneous())
        m_coordinator->detach();
}
