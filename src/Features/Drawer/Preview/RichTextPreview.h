#pragma once

#include <QColor>
#include <QTextEdit>

#include <memory>

class QTextDocument;

// A read-only, selectable view of a parsed RTF or HTML document. Fonts, sizes and paragraph
// formats stay; the text takes the theme's text colour and every background (colour or
// picture) is removed, so copied dark-on-white or highlighted text reads on either theme.
class RichTextPreview : public QTextEdit
{
    Q_OBJECT

public:
    explicit RichTextPreview(std::shared_ptr<QTextDocument> document, QWidget* parent = nullptr);

    // Sets the foreground of all text to colour and clears character, block and frame
    // backgrounds. Nothing else changes.
    static void applyLabelColour(QTextDocument& document, const QColor& colour);
    // A document that already had applyLabelColour carries the colour under this property, so
    // the view does not walk it a second time.
    static constexpr const char* appliedColourProperty = "vellisentLabelColour";

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<QTextDocument> m_document;
    QColor m_appliedColour;
};
