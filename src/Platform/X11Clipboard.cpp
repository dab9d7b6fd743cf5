#include "Platform/X11Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// Qt lists this alias beside any image type it can decode; no owner offers it.
const QString kQtImageAlias = QStringLiteral("application/x-qt-image");

QClipboard* systemClipboard()
{
    return QGuiApplication::clipboard();
}

} // namespace

X11Clipboard::X11Clipboard(QObject* parent)
    : QObject(parent)
{
    connect(systemClipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            countChange();
    });
}

QStringList X11Clipboard::formats() const
{
    const QMimeData* mimeData = systemClipboard()->mimeData(QClipboard::Clipboard);
    if (!mimeData)
        return {};
    QStringList formats = mimeData->formats();
    formats.removeAll(kQtImageAlias);
    return formats;
}

QByteArray X11Clipboard::data(const QString& mimeType) const
{
    const QMimeData* mimeData = systemClipboard()->mimeData(QClipboard::Clipboard);
    if (!mimeData)
        return {};
    return mimeData->data(mimeType);
}

void X11Clipboard::setContent(std::unique_ptr<QMimeData> content)
{
    if (!content || content->formats().isEmpty()) {
        // Owning the selection with nothing on offer empties the clipboard for every reader.
        // Giving the selection up instead (QClipboard::clear) would be reported a second
        // time when the server's notice of it arrives, after the caller recorded the count.
        content = std::make_unique<QMimeData>();
    }
    systemClipboard()->setMimeData(content.release(), QClipboard::Clipboard);
}

void X11Clipboard::countChange()
{
    ++m_changeCount;
    Q_EMIT changeCountChanged(m_changeCount);
}
