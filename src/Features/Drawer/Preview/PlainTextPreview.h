#pragma once

#include <QPlainTextEdit>

// A read-only, selectable view of a text: action results and the plain-text fallback of rich
// clips. An empty text reads "Empty text clip".
class PlainTextPreview : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit PlainTextPreview(const QString& text, QWidget* parent = nullptr);

    static QString shownText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};
