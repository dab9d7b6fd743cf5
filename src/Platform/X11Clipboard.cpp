#include "Platform/X11Clipboard.h"

#include "Platform/X11ClipboardReader.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

QClipboard* systemClipboard()
{
    return QGuiApplication::clipboard();
}

} // namespace

X11Clipboard::X11Clipboard(QObject* parent)
    : QObject(parent)
    , m_reader(std::make_unique<X11ClipboardReader>())
{
    connect(systemClipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            countChange();
    });
}

X11Clipboard::~X11Clipboard() = default;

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

void X11Clipboard::readContent(ReadWork work)
{
    m_reader->read(std::move(work));
}

void X11Clipboard::countChange()
{
    ++m_changeCount;
    Q_EMIT changeCountChanged(m_changeCount);
}
