#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class OAnimatedValue;

// The header line above a home section: the upper-case title, an optional "· detail", and at the
// trailing end a link ("Open Boards ›") when both its label and its action are given.
class HomeSectionHeader : public QWidget
{
    Q_OBJECT

public:
    HomeSectionHeader(const QString &title, std::optional<QString> detail, std::optional<QString> actionLabel,
                      std::function<void()> action, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    std::optional<QString> detail() const { return m_detail; }
    void setDetail(std::optional<QString> detail);
    // The link, or nothing when the header has none.
    QAbstractButton *link() const { return m_link; }

    QSize sizeHint() const override;

    // The titles' face: the caption, letter-spaced.
    static QFont titleFont();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_title;
    std::optional<QString> m_detail;
    QAbstractButton *m_link = nullptr;
};

// The header's link: label and chevron in secondary ink, in primary ink under the pointer.
class HomeHeaderLink : public QAbstractButton
{
    Q_OBJECT

public:
    explicit HomeHeaderLink(const QString &label, QWidget *parent = nullptr);

    bool isHovering() const { return m_hovering; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool m_hovering = false;
    OAnimatedValue *m_hover;
};
