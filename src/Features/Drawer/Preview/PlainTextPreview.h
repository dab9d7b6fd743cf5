#pragma once

#include <QPlainTextEdit>

// A read-only, selectable view of a text: action results and the plain-text fallback of rich
// clips. An empty text reads "Empty text clip"; a long one shows its head (TextHead) and a note
// saying how much of it that is.
class PlainTextPreview : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit PlainTextPreview(const QString& text, QWidget* parent = nullptr);

    // Replaces the text on show.
    void showText(const QString& text);
    static QString shownText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};
