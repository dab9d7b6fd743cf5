/*
 * Runs an OfficeDocumentConverter for the path and switches what a QStackedLayout shows. It starts
 * with a card saying the preview is being prepared, then shows either a PdfPagesView of the
 * converted PDF or a card with a failure line. settled() fires when final content is in place: for
 * a PDF only once the view reports opened, for a card at once, including a card that replaces a
 * PDF view whose renderer fails. place() keeps one widget in the stack and deletes the one it
 * replaces later.
 */
#include "Features/Drawer/Preview/OfficeDocumentPreview.h"

#include "Features/Drawer/Preview/PdfPagesView.h"
#include "Models/ClipItem.h"

#include <QStackedLayout>

OfficeDocumentPreview::OfficeDocumentPreview(
    const QString& path, FileInfoCard::Facts facts, bool interactive, QWidget* parent)
    : QWidget(parent)
    , m_path(path)
    , m_facts(std::move(facts))
    , m_interactive(interactive)
{
    setObjectName(QStringLiteral("OfficeDocumentPreview"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // m_state is already converting, so this first card emits no settled().
    showContent(State::converting, cardWithNote(preparingLine()));

    m_converter = new OfficeDocumentConverter(path, this);
    connect(m_converter, &OfficeDocumentConverter::finished, this,
        [this](const OfficeDocumentConverter::Result& result) {
            if (result.status == OfficeDocumentConverter::Status::converted) {
                // In place while it opens, so the first page is asked for at the width it is
                // shown at.
                auto* pages = new PdfPagesView(result.pdfPath, m_interactive, this);
                place(pages);
                connect(pages, &PdfPagesView::opened, this, [this] {
                    m_state = State::pdf;
                    Q_EMIT settled();
                });
                connect(pages, &PdfPagesView::failed, this, [this](PdfRenderClient::Failure why) {
                    // A PDF that converted but cannot be shown ends as a card with the renderer's
                    // own description.
                    showContent(State::card, cardWithNote(PdfRenderClient::describe(why)));
                });
                return;
            }
            // Every status but converted lands here, remembered failures included.
            showContent(State::card,
                cardWithNote(failureLine(result.status, ClipItem::pathExtension(m_path))));
        });
    m_converter->start();
}

QString OfficeDocumentPreview::failureLine(
    OfficeDocumentConverter::Status status, const QString& extension)
{
    switch (status) {
    case OfficeDocumentConverter::Status::notInstalled:
        // The package follows the extension, e.g. docx names libreoffice-writer-nogui.
        return QStringLiteral("No preview: install %1 to see this document.")
            .arg(OfficeDocumentConverter::packageFor(extension));
    case OfficeDocumentConverter::Status::timedOut:
        // Reads the limit as it is now, not as it was when a remembered failure happened;
        // duration_cast truncates, so 30000 ms shows 30 and 45500 ms shows 45.
        return QStringLiteral("No preview: LibreOffice took longer than %1 seconds.")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(
                OfficeDocumentConverter::timeLimit())
                     .count());
    case OfficeDocumentConverter::Status::rendererMissing:
        return QStringLiteral("No preview: the renderer (vellisent-render) is not installed "
                              "beside the program.");
    case OfficeDocumentConverter::Status::converted:
    // converted never reaches here from the constructor; it shares the generic line with failed.
    case OfficeDocumentConverter::Status::failed:
        break;
    }
    return QStringLiteral("No preview: LibreOffice could not read this document.");
}

FileInfoCard* OfficeDocumentPreview::cardWithNote(const QString& note)
{
    auto* card = new FileInfoCard(m_facts, this);
    card->setNote(note);
    return card;
}

void OfficeDocumentPreview::place(QWidget* content)
{
    QWidget* previous = m_content;
    m_content = content;
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
    // deleteLater, not delete, because place can run inside a signal of the widget being replaced,
    // as when the PdfPagesView emits failed; placing the same widget again keeps it.
    if (previous && previous != content) {
        m_stack->removeWidget(previous);
        previous->deleteLater();
    }
}

void OfficeDocumentPreview::showContent(State state, QWidget* content)
{
    m_state = state;
    place(content);
    if (state != State::converting)
        Q_EMIT settled();
}
