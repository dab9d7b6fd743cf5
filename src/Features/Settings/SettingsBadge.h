#pragma once

#include <QWidget>

// A small value badge: the text in the mono font and the accent colour on an elevated capsule.
class SettingsBadge : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsBadge(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    // The badge is never narrower than this (the history count keeps its place while it grows).
    void setMinimumTextWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    int m_minimumWidth = 0;
};
