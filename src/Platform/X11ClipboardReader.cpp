#include "Platform/X11ClipboardReader.h"

#include "Platform/X11Display.h"
#include "Utils/AppLog.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xcb/xfixes.h>

namespace {

using Clock = std::chrono::steady_clock;

// Targets that describe the selection rather than hold its content.
const QStringList kMetaTargets { QStringLiteral("TARGETS"), QStringLiteral("MULTIPLE"),
    QStringLiteral("TIMESTAMP"), QStringLiteral("SAVE_TARGETS"), QStringLiteral("DELETE"),
    QStringLiteral("INSERT_PROPERTY"), QStringLiteral("INSERT_SELECTION"),
    // Qt lists this alias beside any image type it can decode; it is never a format of its own.
    QStringLiteral("application/x-qt-image") };

// The string targets of X11, best first; a reader asking for "text/plain" gets one of them
// when the owner does not offer that MIME type by name.
const QString kPlainText = QStringLiteral("text/plain");
const QString kUtf8String = QStringLiteral("UTF8_STRING");
const QString kLatin1String = QStringLiteral("STRING");

xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name)
{
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The thread's X connection with the requestor window and the atoms every transfer uses.
class Connection
{
public:
    Connection(int wakeFd)
        : m_wakeFd(wakeFd)
    {
        int screenNumber = 0;
        m_connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        }
        xcb_screen_t* screen = X11Display::screen(m_connection, screenNumber);
        if (!screen) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        }
        m_root = screen->root;
        m_clipboard = internAtom(m_connection, "CLIPBOARD");
        m_targets = internAtom(m_connection, "TARGETS");
        m_incr = internAtom(m_connection, "INCR");
        m_property = internAtom(m_connection, "VELLISENT_SELECTION");
        m_utf8 = internAtom(m_connection, "UTF8_STRING");

        const xcb_query_extension_reply_t* xfixes
            = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
        if (xfixes && xfixes->present) {
            const XcbReply<xcb_xfixes_query_version_reply_t> version(
                xcb_xfixes_query_version_reply(m_connection,
                    xcb_xfixes_query_version(
                        m_connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
                    nullptr));
            if (version) {
                m_xfixesEvent = xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY;
                xcb_xfixes_select_selection_input(m_connection, m_root, m_clipboard,
                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                        | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
            }
        }
        // The largest property read the server takes in one request, in 32-bit units.
        m_maxReadUnits = std::max<uint32_t>(
            1024, std::min<uint32_t>(xcb_get_maximum_request_length(m_connection), 1 << 20) - 64);
        createWindow();
    }

    ~Connection()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isValid() const { return m_connection && !xcb_connection_has_error(m_connection); }
    xcb_connection_t* get() const { return m_connection; }
    xcb_window_t window() const { return m_window; }
    xcb_atom_t clipboard() const { return m_clipboard; }
    xcb_atom_t targets() const { return m_targets; }
    xcb_atom_t incr() const { return m_incr; }
    xcb_atom_t property() const { return m_property; }
    xcb_atom_t utf8() const { return m_utf8; }
    uint32_t maxReadUnits() const { return m_maxReadUnits; }

    // A fresh requestor window: whatever an owner still sends to the old one goes nowhere.
    void replaceWindow()
    {
        if (m_window != XCB_WINDOW_NONE)
            xcb_destroy_window(m_connection, m_window);
        createWindow();
    }

    // Events already queued are of no interest to a read that starts now.
    void discardPendingEvents()
    {
        xcb_flush(m_connection);
        while (XcbReply<xcb_generic_event_t> event { xcb_poll_for_event(m_connection) }) { }
        m_ownerChanged = false;
        m_cancelled = false;
    }

    bool ownerChanged()
    {
        while (XcbReply<xcb_generic_event_t> event { xcb_poll_for_event(m_connection) })
            note(event.get());
        return m_ownerChanged || m_cancelled;
    }
    bool cancelled() const { return m_cancelled; }

    // The names of `atoms`, in order (empty for an atom the server does not know). An atom's
    // name never changes while the server runs, so names are kept once asked for, and those not
    // kept yet are asked for all at once: an owner offering a hundred thousand targets costs one
    // wait for the server, not one for each.
    QStringList atomNames(const std::vector<xcb_atom_t>& atoms)
    {
        std::vector<std::pair<std::size_t, xcb_get_atom_name_cookie_t>> asked;
        QStringList names;
        names.reserve(qsizetype(atoms.size()));
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            const auto known = m_atomNames.constFind(atoms[i]);
            if (known != m_atomNames.constEnd()) {
                names << *known;
            } else {
                names << QString();
                asked.emplace_back(i, xcb_get_atom_name(m_connection, atoms[i]));
            }
        }
        // Owners make up atoms of their own, without end: the cache forgets rather than grows.
        if (m_atomNames.size() + qsizetype(asked.size()) > kMaxCachedAtomNames)
            m_atomNames.clear();
        for (const auto& [index, cookie] : asked) {
            const XcbReply<xcb_get_atom_name_reply_t> reply(
                xcb_get_atom_name_reply(m_connection, cookie, nullptr));
            if (!reply)
                continue;
            const QString name = QString::fromLatin1(
                xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
            names[qsizetype(index)] = name;
            if (m_atomNames.size() < kMaxCachedAtomNames)
                m_atomNames.insert(atoms[index], name);
        }
        return names;
    }

    // The next event that `matches`, or nothing when the deadline passes first, the reader is
    // being shut down, or the connection broke.
    template<typename Match>
    XcbReply<xcb_generic_event_t> waitFor(Match matches, Clock::time_point deadline)
    {
        xcb_flush(m_connection);
        // A new owner makes the rest of the read worthless: it is dropped, and the next read
        // asks the new owner, so no copy waits behind a slow one.
        while (!m_cancelled && !m_ownerChanged && isValid()) {
            while (XcbReply<xcb_generic_event_t> event { xcb_poll_for_event(m_connection) }) {
                note(event.get());
                if (matches(event.get()))
                    return event;
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return {};
            pollfd fds[2]
                = { { xcb_get_file_descriptor(m_connection), POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
            const int ready = ::poll(fds, 2, int(std::min<long long>(left.count(), 1000000)));
            if (ready > 0 && (fds[1].revents & POLLIN))
                m_cancelled = true;
        }
        return {};
    }

private:
    void createWindow()
    {
        m_window = xcb_generate_id(m_connection);
        const uint32_t mask = XCB_CW_EVENT_MASK;
        const uint32_t values[] = { XCB_EVENT_MASK_PROPERTY_CHANGE };
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, -1, -1, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, mask, values);
        xcb_flush(m_connection);
    }

    void note(const xcb_generic_event_t* event)
    {
        if (m_xfixesEvent && (event->response_type & 0x7f) == m_xfixesEvent)
            m_ownerChanged = true;
    }

    int m_wakeFd;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_targets = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    uint8_t m_xfixesEvent = 0;
    uint32_t m_maxReadUnits = 1024;
    bool m_ownerChanged = false;
    bool m_cancelled = false;
    static constexpr qsizetype kMaxCachedAtomNames = 200000;
    QHash<xcb_atom_t, QString> m_atomNames;
};

// A property's value as read back.
struct PropertyValue
{
    xcb_atom_t type = XCB_ATOM_NONE;
    uint8_t format = 0;
    QByteArray bytes;
};

// One read of the selection: TARGETS once, then each format asked for, every request bounded.
class Transfer : public ClipboardSource
{
public:
    Transfer(Connection& connection, const X11ClipboardReader::Limits& limits)
        : m_connection(connection)
        , m_limits(limits)
        , m_changeDeadline(Clock::now() + std::chrono::milliseconds(limits.targetsTimeoutMs))
    {
        m_connection.discardPendingEvents();
        const XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(connection.get(),
                xcb_get_selection_owner(connection.get(), connection.clipboard()), nullptr));
        m_hasOwner = owner && owner->owner != XCB_WINDOW_NONE;
    }

    QStringList formats() const override
    {
        if (!m_targetsRead) {
            m_targetsRead = true;
            readTargets();
        }
        return m_formats;
    }

    QByteArray data(const QString& mimeType) const override
    {
        formats();
        if (const auto cached = m_cache.constFind(mimeType); cached != m_cache.constEnd())
            return *cached;
        QByteArray bytes;
        if (const auto target = m_targetOf.constFind(mimeType); target != m_targetOf.constEnd()) {
            const std::optional<PropertyValue> value = convert(*target, mimeType);
            if (value) {
                bytes = value->bytes;
                if (m_latin1Text.contains(mimeType))
                    bytes = QString::fromLatin1(bytes).toUtf8();
            }
        }
        m_cache.insert(mimeType, bytes);
        return bytes;
    }

    bool ownerChanged() const override { return m_connection.ownerChanged(); }

private:
    void readTargets() const
    {
        if (!m_hasOwner)
            return;
        // Asked for once, and waited for as long as it takes a program to list a huge set of
        // targets: asking again would only make it list them again. The formats' own time
        // starts once the list is in.
        const std::optional<PropertyValue> value
            = convert(m_connection.targets(), QStringLiteral("TARGETS"), m_limits.targetsTimeoutMs);
        m_changeDeadline = Clock::now() + std::chrono::milliseconds(m_limits.changeTimeoutMs);
        if (!value || value->format != 32)
            return;
        const auto* atoms = reinterpret_cast<const xcb_atom_t*>(value->bytes.constData());
        const qsizetype count = value->bytes.size() / qsizetype(sizeof(xcb_atom_t));
        std::vector<xcb_atom_t> distinct;
        QSet<xcb_atom_t> seen;
        for (qsizetype i = 0; i < count; ++i) {
            if (atoms[i] != XCB_ATOM_NONE && !seen.contains(atoms[i])) {
                seen.insert(atoms[i]);
                distinct.push_back(atoms[i]);
            }
        }
        const QStringList names = m_connection.atomNames(distinct);
        QHash<QString, xcb_atom_t> offered;
        for (std::size_t i = 0; i < distinct.size(); ++i) {
            const QString& name = names.at(qsizetype(i));
            if (name.isEmpty() || kMetaTargets.contains(name) || offered.contains(name))
                continue;
            offered.insert(name, distinct[i]);
            m_formats << name;
            m_targetOf.insert(name, distinct[i]);
        }
        // A string offered only under X11's own names still reads as "text/plain".
        if (!offered.contains(kPlainText)) {
            if (offered.contains(kUtf8String)) {
                m_formats << kPlainText;
                m_targetOf.insert(kPlainText, offered.value(kUtf8String));
            } else if (offered.contains(kLatin1String)) {
                m_formats << kPlainText;
                m_targetOf.insert(kPlainText, offered.value(kLatin1String));
                m_latin1Text.insert(kPlainText);
            }
        }
        if (offered.contains(kLatin1String))
            m_latin1Text.insert(kLatin1String);
    }

    Clock::time_point requestDeadline(int timeoutMs) const
    {
        return std::min(m_changeDeadline, Clock::now() + std::chrono::milliseconds(timeoutMs));
    }

    // While pieces of a transfer keep coming, each may take up to the silence limit.
    Clock::time_point silenceDeadline() const
    {
        return Clock::now() + std::chrono::milliseconds(m_limits.silenceTimeoutMs);
    }

    bool timeIsUp() const { return Clock::now() >= m_changeDeadline || m_connection.cancelled(); }

    // Asks the owner for one target and reads the answer; nothing when refused, too slow, too
    // large or cut short.
    std::optional<PropertyValue> convert(
        xcb_atom_t target, const QString& name, std::optional<int> answerTimeoutMs = {}) const
    {
        if (timeIsUp() || m_connection.ownerChanged())
            return std::nullopt;
        xcb_connection_t* c = m_connection.get();
        const xcb_window_t window = m_connection.window();
        const xcb_atom_t property = m_connection.property();
        xcb_delete_property(c, window, property);
        xcb_convert_selection(
            c, window, m_connection.clipboard(), target, property, XCB_CURRENT_TIME);

        const XcbReply<xcb_generic_event_t> notice = m_connection.waitFor(
            [&](const xcb_generic_event_t* event) {
                if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY)
                    return false;
                const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event);
                return notify->requestor == window && notify->target == target;
            },
            requestDeadline(answerTimeoutMs.value_or(m_limits.requestTimeoutMs)));
        if (!notice) {
            if (!m_connection.cancelled() && !m_connection.ownerChanged())
                qCWarning(AppLog::clipboard(), "Clipboard owner did not answer for %s in time",
                    qUtf8Printable(name));
            m_connection.replaceWindow();
            return std::nullopt;
        }
        const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(notice.get());
        if (notify->property == XCB_ATOM_NONE)
            return std::nullopt; // refused

        std::optional<PropertyValue> value = readProperty(name);
        if (!value) {
            m_connection.replaceWindow();
            return std::nullopt;
        }
        if (value->type == m_connection.incr())
            return readIncremental(name, *value);
        return value;
    }

    // Reads our property whole, in pieces the server takes, then deletes it.
    std::optional<PropertyValue> readProperty(const QString& name) const
    {
        xcb_connection_t* c = m_connection.get();
        PropertyValue value;
        uint32_t offset = 0;
        while (true) {
            const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c,
                xcb_get_property(c, 0, m_connection.window(), m_connection.property(),
                    XCB_GET_PROPERTY_TYPE_ANY, offset, m_connection.maxReadUnits()),
                nullptr));
            if (!reply)
                return std::nullopt;
            if (offset == 0) {
                value.type = reply->type;
                value.format = reply->format;
                const qint64 total
                    = qint64(xcb_get_property_value_length(reply.get())) + reply->bytes_after;
                if (total > m_limits.maxFormatBytes) {
                    logTooLarge(name);
                    return std::nullopt;
                }
            }
            const int length = xcb_get_property_value_length(reply.get());
            value.bytes.append(
                static_cast<const char*>(xcb_get_property_value(reply.get())), length);
            if (reply->bytes_after == 0 || length == 0)
                break;
            offset += uint32_t(length / 4);
        }
        xcb_delete_property(c, m_connection.window(), m_connection.property());
        xcb_flush(c);
        return value;
    }

    std::optional<PropertyValue> readIncremental(
        const QString& name, const PropertyValue& start) const
    {
        // The INCR value is a lower bound of the whole size.
        if (start.bytes.size() >= 4) {
            quint32 lowerBound = 0;
            std::memcpy(&lowerBound, start.bytes.constData(), sizeof lowerBound);
            if (qint64(lowerBound) > m_limits.maxFormatBytes) {
                logTooLarge(name);
                m_connection.replaceWindow();
                return std::nullopt;
            }
        }
        // Deleting the property (readProperty did) told the owner to send the first piece.
        PropertyValue whole;
        bool first = true;
        while (true) {
            const xcb_window_t window = m_connection.window();
            const xcb_atom_t property = m_connection.property();
            const XcbReply<xcb_generic_event_t> notice = m_connection.waitFor(
                [&](const xcb_generic_event_t* event) {
                    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
                        return false;
                    const auto* notify
                        = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                    return notify->window == window && notify->atom == property
                        && notify->state == XCB_PROPERTY_NEW_VALUE;
                },
                silenceDeadline());
            if (!notice || m_connection.ownerChanged()) {
                if (!notice && !m_connection.cancelled() && !m_connection.ownerChanged())
                    qCWarning(AppLog::clipboard(),
                        "Clipboard owner stopped sending %s before the end", qUtf8Printable(name));
                m_connection.replaceWindow();
                return std::nullopt;
            }
            const std::optional<PropertyValue> piece = readProperty(name);
            if (!piece) {
                m_connection.replaceWindow();
                return std::nullopt;
            }
            if (first) {
                whole.type = piece->type;
                whole.format = piece->format;
                first = false;
            }
            if (piece->bytes.isEmpty())
                return whole;
            if (whole.bytes.size() + piece->bytes.size() > m_limits.maxFormatBytes) {
                logTooLarge(name);
                m_connection.replaceWindow();
                return std::nullopt;
            }
            whole.bytes.append(piece->bytes);
        }
    }

    void logTooLarge(const QString& name) const
    {
        qCWarning(AppLog::clipboard(), "Clipboard format %s skipped: larger than %lld bytes",
            qUtf8Printable(name), static_cast<long long>(m_limits.maxFormatBytes));
    }

    Connection& m_connection;
    const X11ClipboardReader::Limits& m_limits;
    mutable Clock::time_point m_changeDeadline;
    bool m_hasOwner = false;
    mutable bool m_targetsRead = false;
    mutable QStringList m_formats;
    mutable QHash<QString, xcb_atom_t> m_targetOf;
    mutable QSet<QString> m_latin1Text;
    mutable QHash<QString, QByteArray> m_cache;
};

// What a reader without an X server hands out: an empty clipboard.
class EmptySource : public ClipboardSource
{
public:
    QStringList formats() const override { return {}; }
    QByteArray data(const QString&) const override { return {}; }
};

} // namespace

X11ClipboardReader::X11ClipboardReader()
    : X11ClipboardReader(Limits())
{ }

X11ClipboardReader::X11ClipboardReader(Limits limits)
    : m_limits(limits)
    , m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_thread = std::thread([this] { run(); });
}

X11ClipboardReader::~X11ClipboardReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_pending.notify_all();
    const uint64_t one = 1;
    if (m_wakeFd >= 0) [[maybe_unused]]
        const auto written = ::write(m_wakeFd, &one, sizeof one);
    m_thread.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void X11ClipboardReader::read(Work work)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_queue.push_back(std::move(work));
    }
    m_pending.notify_one();
}

void X11ClipboardReader::run()
{
    Connection connection(m_wakeFd);
    while (true) {
        Work work;
        {
            std::unique_lock lock(m_mutex);
            m_pending.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping)
                return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (!connection.isValid()) {
            work(EmptySource());
            continue;
        }
        const Transfer transfer(connection, m_limits);
        work(transfer);
    }
}
