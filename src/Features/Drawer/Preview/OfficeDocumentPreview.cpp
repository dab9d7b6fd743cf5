#include "Features/Drawer/Preview/OfficeDocumentPreview.h"

#include "Features/Drawer/Preview/FilePreview.h"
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
    showContent(State::converting, cardWithNote(preparingLine()));

    m_converter = new OfficeDocumentConverter(path, this);
    connect(m_converter, &OfficeDocumentConverter::finished, this,
        [this](const OfficeDocumentConverter::Result& result) {
            if (result.status == OfficeDocumentConverter::Status::converted) {
                auto* pdf = new FilePreview(result.pdfPath, m_interactive, this);
                pdf->hide(); // until it takes the card's place
                connect(pdf, &FilePreview::loaded, this, [this, pdf] {
                    if (pdf->kind() == FilePreview::Kind::pdf) {
                        showContent(State::pdf, pdf);
                        return;
                    }
                    pdf->deleteLater();
                    showContent(State::card,
                        cardWithNote(failureLine(OfficeDocumentConverter::Status::failed,
                            ClipItem::pathExtension(m_path))));
                });
                return;
            }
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
        return QStringLiteral("No preview: install %1 to see this document.")
            .arg(OfficeDocumentConverter::packageFor(extension));
    case OfficeDocumentConverter::Status::timedOut:
        return QStringLiteral("No preview: LibreOffice took longer than %1 seconds.")
            .arg(std::chrono::duration_cast<std::chrono::seconds>(
                OfficeDocumentConverter::timeLimit())
                     .count());
    case OfficeDocumentConverter::Status::converted:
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

void OfficeDocumentPreview::showContent(State state, QWidget* content)
{
    QWidget* previous = m_content;
    m_state = state;
    m_content = content;
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
    if (previous && previous != content) {
        m_stack->removeWidget(previous);
        previous->deleteLater();
    }
    if (state != State::converting)
        Q_EMIT settled();
}
