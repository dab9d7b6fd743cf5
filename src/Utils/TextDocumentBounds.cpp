#include "Utils/TextDocumentBounds.h"

#include <QList>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

#include <algorithm>

namespace {

// The text between two positions, with the document's paragraph separators as line breaks.
QString plainText(QTextDocument& document, int from, int to)
{
    if (to <= from)
        return {};
    QTextCursor cursor(&document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    return cursor.selection().toPlainText();
}

QString frameText(QTextDocument& document, QTextFrame* frame)
{
    auto* table = qobject_cast<QTextTable*>(frame);
    if (!table)
        return plainText(document, frame->firstPosition(), frame->lastPosition()).trimmed();
    QStringList rows;
    for (int row = 0; row < table->rows(); ++row) {
        QStringList cells;
        for (int column = 0; column < table->columns(); ++column) {
            const QTextTableCell cell = table->cellAt(row, column);
            // A spanning cell is met again in each row and column it covers.
            if (cell.row() != row || cell.column() != column)
                continue;
            cells << plainText(document, cell.firstPosition(), cell.lastPosition())
                         .trimmed()
                         .replace(QLatin1Char('\n'), QLatin1Char(' '));
        }
        rows << cells.join(QLatin1Char('\t'));
    }
    return rows.join(QLatin1Char('\n'));
}

int cellCount(QTextFrame* frame)
{
    auto* table = qobject_cast<QTextTable*>(frame);
    return table ? table->rows() * table->columns() : 0;
}

// Walks the frames in document order and picks those that are too deep or come after the
// cell budget is spent; nothing inside a picked frame is visited.
void collect(QTextFrame* frame, int depth, int& cells, QList<QTextFrame*>& picked)
{
    for (QTextFrame* child : frame->childFrames()) {
        const int childCells = cellCount(child);
        if (depth + 1 > TextDocumentBounds::kMaxFrameDepth
            || cells + childCells > TextDocumentBounds::kMaxTableCells) {
            picked.append(child);
            continue;
        }
        cells += childCells;
        collect(child, depth + 1, cells, picked);
    }
}

void flattenFrames(QTextDocument& document)
{
    QList<QTextFrame*> picked;
    int cells = 0;
    collect(document.rootFrame(), 0, cells, picked);
    // Last first, so the positions of the frames still to come stay where they were.
    std::sort(picked.begin(), picked.end(),
        [](QTextFrame* a, QTextFrame* b) { return a->firstPosition() > b->firstPosition(); });
    for (QTextFrame* frame : std::as_const(picked)) {
        const QString text = frameText(document, frame);
        // The frame's own boundary characters lie just outside its first and last position;
        // removing them with its content removes the frame.
        QTextCursor cursor(&document);
        cursor.setPosition(frame->firstPosition() - 1);
        cursor.setPosition(frame->lastPosition() + 1, QTextCursor::KeepAnchor);
        const QTextCharFormat format = cursor.charFormat();
        cursor.removeSelectedText();
        cursor.insertText(text, format);
    }
}

double clampedMargin(double margin)
{
    return std::clamp(margin, -TextDocumentBounds::kMaxMargin, TextDocumentBounds::kMaxMargin);
}

void clampBlocks(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        bool changed = false;
        const auto clamp = [&](QTextFormat::Property property) {
            if (!format.hasProperty(property))
                return;
            const double value = format.doubleProperty(property);
            const double bounded = clampedMargin(value);
            if (bounded != value) {
                format.setProperty(property, bounded);
                changed = true;
            }
        };
        clamp(QTextFormat::BlockLeftMargin);
        clamp(QTextFormat::BlockRightMargin);
        clamp(QTextFormat::BlockTopMargin);
        clamp(QTextFormat::BlockBottomMargin);
        clamp(QTextFormat::TextIndent);
        if (format.indent() > TextDocumentBounds::kMaxIndent) {
            format.setIndent(TextDocumentBounds::kMaxIndent);
            changed = true;
        }
        if (changed)
            QTextCursor(block).setBlockFormat(format);
        if (QTextList* list = block.textList();
            list && list->format().indent() > TextDocumentBounds::kMaxIndent) {
            QTextListFormat listFormat = list->format();
            listFormat.setIndent(TextDocumentBounds::kMaxIndent);
            list->setFormat(listFormat);
        }
    }
}

void clampPictures(QTextDocument& document)
{
    struct Picture
    {
        int position;
        QTextImageFormat format;
    };
    QList<Picture> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const double width = format.width();
            const double height = format.height();
            const double side = std::max(width, height);
            if (side <= TextDocumentBounds::kMaxPictureSide)
                continue;
            const double scale = TextDocumentBounds::kMaxPictureSide / side;
            if (format.hasProperty(QTextFormat::ImageWidth))
                format.setWidth(width * scale);
            if (format.hasProperty(QTextFormat::ImageHeight))
                format.setHeight(height * scale);
            // Every character of the fragment is one picture of the same format.
            for (int i = 0; i < fragment.length(); ++i)
                pictures.append({ fragment.position() + i, format });
        }
    }
    for (const Picture& picture : std::as_const(pictures)) {
        QTextCursor cursor(&document);
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(picture.format);
    }
}

void cutOff(QTextDocument& document)
{
    if (document.characterCount() <= TextDocumentBounds::kMaxCharacters)
        return;
    QTextCursor cursor(&document);
    // The count includes the separator that ends the last paragraph.
    cursor.setPosition(TextDocumentBounds::kMaxCharacters - 1);
    // A cut inside a table would leave half of it; the whole table goes instead.
    QTextFrame* frame = cursor.currentFrame();
    while (frame && frame->parentFrame() && frame->parentFrame() != document.rootFrame())
        frame = frame->parentFrame();
    if (frame && frame != document.rootFrame())
        cursor.setPosition(frame->firstPosition() - 1);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

} // namespace

void TextDocumentBounds::apply(QTextDocument& document)
{
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QTextCursor edit(&document);
    // One edit block: the layout, if any, is told once instead of after every change.
    edit.beginEditBlock();
    flattenFrames(document);
    clampBlocks(document);
    clampPictures(document);
    cutOff(document);
    edit.endEditBlock();
    document.setUndoRedoEnabled(undo);
}
