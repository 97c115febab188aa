#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class ScriptFocusMode;

// What a script field hands to focus mode: the document and how to write it back.
struct ScriptFocusDocument
{
    QString title;
    QString placeholder;
    std::optional<QString> cardID;
    std::function<QString()> html;
    std::function<void(const QString &)> setHTML;
    // Builds the image button of the focus toolbar for the focus controller, when the document
    // belongs to a card.
    std::function<QWidget *(class ScriptEditorController *)> imageButton;
    // How the figures' pictures are read: the field's own way.
    std::function<QCoro::Task<QByteArray>(QUrl)> previewFetch;
};

// One per window: covers the window's content with the full-window editor while it is open.
class ScriptFocusHost : public QObject
{
    Q_OBJECT

public:
    // Installs a host over `content`, the window's root content.
    static ScriptFocusHost *install(QWidget *content);
    // The host of the window a widget is in.
    static ScriptFocusHost *of(const QWidget *widget);

    void present(const ScriptFocusDocument &document);
    void dismiss();
    bool isPresented() const;
    ScriptFocusMode *mode() const;

signals:
    void presentedChanged(bool presented);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ScriptFocusHost(QWidget *content);

    QWidget *m_content;
    QPointer<ScriptFocusMode> m_mode;
};
