#pragma once

#include <QAbstractButton>

// The monitor's one-line message as a card: an icon, at most three lines of text and a copy
// symbol. A click asks for the full text (the "Message Detail" alert).
class DrawerBannerButton : public QAbstractButton
{
    Q_OBJECT

public:
    static constexpr int maximumLines = 3;

    explicit DrawerBannerButton(QWidget* parent = nullptr);

    // "exclamationmark.triangle" for a failure (a copy not kept), else "character.bubble" for a
    // message about translating, "checkmark.circle" for any other.
    static QString symbolFor(const QString& message, bool failure = false);

    // The banner reports a failure: its symbol says so, in the warning colour.
    void setFailure(bool failure);
    QString symbol() const { return symbolFor(text(), m_failure); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The lines shown for a width of the text column, the last one cut off when needed.
    QStringList visibleLines(qreal textWidth) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal textWidthFor(int width) const;
    QRectF cardRect() const;

    bool m_failure = false;
};
