// clipboard-owner: a separate X client that owns the CLIPBOARD selection with several
// representations at once, the way a real application's copy does, for end-to-end tests.
//
// Usage:
//   clipboard-owner [--format MIME=FILE]... [--text MIME=STRING]... [--filler-formats N]
//
//   --format MIME=FILE   offer the bytes of FILE as MIME (read once at start)
//   --text MIME=STRING   offer STRING (its UTF-8 bytes) as MIME; an empty STRING offers the
//                        format with no data, like an owner whose conversion yields nothing
//   --filler-formats N   also offer N made-up formats ("application/x-filler-1" ...), each
//                        holding one byte, after the others: an owner with a huge TARGETS list
//
// MIME may carry parameters ("text/plain;charset=utf-8=/tmp/a.txt" offers /tmp/a.txt as
// "text/plain;charset=utf-8"): the split is at the first '=' that does not belong to a
// parameter. Formats are offered in the order given. Qt serves "text/plain" also under
// UTF8_STRING, STRING and TEXT, so xclip and Qt readers see it as the clipboard's string.
//
// Once it owns the selection it prints "ready" on its own line on stdout (flushed), then
// serves requests until it is killed or another client takes the selection, when it prints
// "lost" and exits with status 0. Usage errors exit with 2, failure to own the selection with
// 1. Run it with DISPLAY set to the test's X server, for example from a test:
//
//   QProcess owner;
//   owner.start(QStringLiteral(VELLISENT_TEST_TOOLS_DIR "/clipboard-owner"),
//               { "--text", "text/plain=hello", "--format", "text/html=" + htmlPath });
//   owner.waitForReadyRead(5000);  // then expect "ready"
//
// Then wait until the reader's clipboard reports the change (its change counter moves once
// the server's selection-owner notice arrives) before reading the content.

#include "Platform/X11Display.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace {

int usage(const char* message)
{
    std::fprintf(stderr, "clipboard-owner: %s\n", message);
    std::fprintf(stderr,
        "usage: clipboard-owner [--format MIME=FILE]... [--text MIME=STRING]... "
        "[--filler-formats N]\n");
    return 2;
}

// Splits "MIME=VALUE" where MIME itself may hold "name=value" parameters after ';'.
bool splitAssignment(const QString& argument, QString* mime, QString* value)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype equals = argument.indexOf(QLatin1Char('='), from);
        if (equals <= 0)
            return false;
        const QString left = argument.left(equals);
        const qsizetype semicolon = left.lastIndexOf(QLatin1Char(';'));
        if (semicolon >= 0 && !left.mid(semicolon).contains(QLatin1Char('='))) {
            from = equals + 1; // the '=' of a parameter
            continue;
        }
        *mime = left.trimmed();
        *value = argument.mid(equals + 1);
        return !mime->isEmpty();
    }
}

xcb_atom_t clipboardAtom(xcb_connection_t* connection)
{
    const char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_window_t selectionOwner(xcb_connection_t* connection, xcb_atom_t selection)
{
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return owner;
}

// The given content, then `count` made-up formats: made up when asked for, since QMimeData's
// own list would take quadratic time to fill.
class FillerMimeData : public QMimeData
{
public:
    FillerMimeData(std::unique_ptr<QMimeData> content, int count)
        : m_content(std::move(content))
    {
        m_formats = m_content->formats();
        m_formats.reserve(m_formats.size() + count);
        for (int n = 1; n <= count; ++n)
            m_formats << QStringLiteral("application/x-filler-%1").arg(n);
    }

    QStringList formats() const override { return m_formats; }
    bool hasFormat(const QString& mime) const override
    {
        return m_content->hasFormat(mime)
            || mime.startsWith(QLatin1String("application/x-filler-"));
    }

protected:
    QVariant retrieveData(const QString& mime, QMetaType type) const override
    {
        if (m_content->hasFormat(mime))
            return m_content->data(mime);
        if (mime.startsWith(QLatin1String("application/x-filler-")))
            return QByteArray("f");
        return QMimeData::retrieveData(mime, type);
    }

private:
    std::unique_ptr<QMimeData> m_content;
    QStringList m_formats;
};

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);

    auto content = std::make_unique<QMimeData>();
    int fillers = 0;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments.at(i);
        if (option == QLatin1String("--filler-formats") && i + 1 < arguments.size()) {
            fillers = arguments.at(++i).toInt();
            continue;
        }
        if (option != QLatin1String("--format") && option != QLatin1String("--text"))
            return usage("unknown option");
        if (i + 1 >= arguments.size())
            return usage("option needs MIME=VALUE");
        QString mime;
        QString value;
        if (!splitAssignment(arguments.at(++i), &mime, &value))
            return usage("expected MIME=VALUE");
        if (option == QLatin1String("--text")) {
            content->setData(mime, value.toUtf8());
            continue;
        }
        QFile file(value);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "clipboard-owner: cannot read %s\n", qPrintable(value));
            return 2;
        }
        content->setData(mime, file.readAll());
    }

    if (fillers > 0)
        content = std::make_unique<FillerMimeData>(std::move(content), fillers);

    xcb_connection_t* connection = X11Display::qtConnection();
    if (!connection) {
        std::fprintf(stderr, "clipboard-owner: needs the xcb platform and an X display\n");
        return 1;
    }
    const xcb_atom_t selection = clipboardAtom(connection);

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(content.release(), QClipboard::Clipboard);
    const xcb_window_t ownWindow = selectionOwner(connection, selection);
    if (!clipboard->ownsClipboard() || ownWindow == XCB_WINDOW_NONE) {
        std::fprintf(stderr, "clipboard-owner: could not own the CLIPBOARD selection\n");
        return 1;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    // The server is asked who owns the selection: Qt's own view can miss the loss when the
    // new owner's timestamp equals ours (it then ignores the selection-clear event).
    auto quitWhenLost = [connection, selection, ownWindow] {
        if (selectionOwner(connection, selection) == ownWindow)
            return;
        std::fputs("lost\n", stdout);
        std::fflush(stdout);
        QCoreApplication::quit();
    };
    QObject::connect(clipboard, &QClipboard::changed, &app, quitWhenLost);
    QTimer ownershipCheck;
    QObject::connect(&ownershipCheck, &QTimer::timeout, &app, quitWhenLost);
    ownershipCheck.start(100);

    return app.exec();
}
