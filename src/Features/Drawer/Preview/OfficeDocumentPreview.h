#pragma once

#include "Features/Drawer/Preview/FileInfoCard.h"
#include "Features/Drawer/Preview/OfficeDocumentConverter.h"

#include <QWidget>

class QStackedLayout;

// An office document's preview: the file's card with "Preparing preview…" while LibreOffice
// turns it into a PDF, then that PDF in a PdfPagesView (the first page in the pane, every page,
// with zoom, in the document window). When there is no PDF the card stays, with a line
// saying why: LibreOffice is not installed (naming the package), it ran out of time, or it
// could not read the file. Destroying the preview stops its conversion.
class OfficeDocumentPreview : public QWidget
{
    Q_OBJECT

public:
    enum class State { converting, pdf, card };

    OfficeDocumentPreview(const QString& path, FileInfoCard::Facts facts, bool interactive,
        QWidget* parent = nullptr);

    static QString preparingLine() { return QStringLiteral("Preparing preview\u2026"); }
    // The card's line for a conversion that gave no PDF.
    static QString failureLine(OfficeDocumentConverter::Status status, const QString& extension);

    State state() const { return m_state; }
    // The card, or the PdfPagesView of the PDF.
    QWidget* content() const { return m_content; }
    OfficeDocumentConverter* converter() const { return m_converter; }

Q_SIGNALS:
    // The PDF or the final card is in place.
    void settled();

private:
    FileInfoCard* cardWithNote(const QString& note);
    void place(QWidget* content);
    void showContent(State state, QWidget* content);

    QString m_path;
    FileInfoCard::Facts m_facts;
    bool m_interactive;
    State m_state = State::converting;
    QWidget* m_content = nullptr;
    QStackedLayout* m_stack = nullptr;
    OfficeDocumentConverter* m_converter = nullptr;
};
