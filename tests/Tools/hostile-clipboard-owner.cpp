// hostile-clipboard-owner: a separate X client that owns CLIPBOARD the way a hung, slow or
// crashing program does, written on plain xcb so it can break the selection protocol on purpose.
//
// Usage:
//   hostile-clipboard-owner --mode MODE --type MIME [--file FILE | --size BYTES]
//                           [--chunk BYTES] [--delay-ms MS]
//
//   --mode silent    answers TARGETS (listing MIME) but never answers a request for MIME
//   --mode incr      sends MIME by INCR in pieces of --chunk bytes, --delay-ms before each
//   --mode exit-mid  starts an INCR transfer of MIME, sends one piece and exits at once
//   --mode stall-mid starts an INCR transfer of MIME, sends one piece and then nothing more,
//                    while it goes on owning the selection (a hung program)
//   --mode plain     sends MIME in one property (no INCR), however large
//   --type MIME      the one format offered
//   --file FILE      the bytes offered (else --size bytes of "0123456789" repeated)
//
// Once it owns the selection it prints "ready" on a line of its own (flushed), then serves
// until killed or until another client takes the selection (it prints "lost" and exits 0). Each
// request for MIME prints "request".

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

int usage(const char* message)
{
    std::fprintf(stderr, "hostile-clipboard-owner: %s\n", message);
    return 2;
}

struct Transfer
{
    xcb_window_t requestor = XCB_WINDOW_NONE;
    xcb_atom_t property = XCB_ATOM_NONE;
    qsizetype offset = 0;
    bool waitingForDelete = false;
    bool active = false;
    Clock::time_point nextPieceAt;
};

} // namespace

int main(int argc, char** argv)
{
    QString mode;
    QByteArray type;
    QByteArray content;
    qsizetype size = -1;
    qsizetype chunk = 64 * 1024;
    int delayMs = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray option = argv[i];
        if (i + 1 >= argc)
            return usage("option needs a value");
        const QByteArray value = argv[++i];
        if (option == "--mode")
            mode = QString::fromLatin1(value);
        else if (option == "--type")
            type = value;
        else if (option == "--size")
            size = value.toLongLong();
        else if (option == "--chunk")
            chunk = value.toLongLong();
        else if (option == "--delay-ms")
            delayMs = value.toInt();
        else if (option == "--file") {
            QFile file(QString::fromLocal8Bit(value));
            if (!file.open(QIODevice::ReadOnly))
                return usage("cannot read --file");
            content = file.readAll();
        } else
            return usage("unknown option");
    }
    if (type.isEmpty() || mode.isEmpty())
        return usage("--mode and --type are needed");
    if (content.isNull()) {
        const QByteArray digits("0123456789");
        content = digits.repeated((size < 0 ? 1024 : size) / digits.size() + 1);
        content.truncate(size < 0 ? 1024 : size);
    }

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t clipboard = atom(c, "CLIPBOARD");
    const xcb_atom_t targets = atom(c, "TARGETS");
    const xcb_atom_t incr = atom(c, "INCR");
    const xcb_atom_t offered = atom(c, type.constData());

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = { XCB_EVENT_MASK_PROPERTY_CHANGE };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, values);
    // A property change on our own window gives a server time to own the selection with.
    xcb_change_property(
        c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    xcb_timestamp_t now = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
        if (found)
            now = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
        if (found)
            break;
    }
    xcb_set_selection_owner(c, window, clipboard, now);
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owned = owner && owner->owner == window;
    std::free(owner);
    if (!owned)
        return 1;
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    const qsizetype piece = std::max<qsizetype>(1, chunk);
    Transfer transfer;
    auto sendPiece = [&] {
        const qsizetype length = std::min(piece, content.size() - transfer.offset);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property,
            offered, 8, uint32_t(std::max<qsizetype>(0, length)),
            content.constData() + transfer.offset);
        xcb_flush(c);
        transfer.offset += std::max<qsizetype>(0, length);
        transfer.waitingForDelete = true;
        if (length <= 0)
            transfer.active = false; // the empty piece ends the transfer
        if (mode == QLatin1String("exit-mid")) {
            // Gone in the middle of the transfer, as a crashing program is.
            std::_Exit(0);
        }
        if (mode == QLatin1String("stall-mid"))
            transfer.active = false; // never another piece
    };

    while (true) {
        int timeout = -1;
        if (transfer.active && !transfer.waitingForDelete) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                transfer.nextPieceAt - Clock::now());
            timeout = int(std::max<long long>(0, left.count()));
        }
        pollfd fd { xcb_get_file_descriptor(c), POLLIN, 0 };
        xcb_flush(c);
        ::poll(&fd, 1, timeout);
        if (xcb_connection_has_error(c))
            return 1;
        if (transfer.active && !transfer.waitingForDelete && Clock::now() >= transfer.nextPieceAt)
            sendPiece();

        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const uint8_t kind = event->response_type & 0x7f;
            if (kind == XCB_SELECTION_CLEAR) {
                std::fputs("lost\n", stdout);
                std::fflush(stdout);
                return 0;
            }
            if (kind == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (transfer.active && notify->window == transfer.requestor
                    && notify->atom == transfer.property && notify->state == XCB_PROPERTY_DELETE) {
                    transfer.waitingForDelete = false;
                    transfer.nextPieceAt = Clock::now() + std::chrono::milliseconds(delayMs);
                }
            }
            if (kind == XCB_SELECTION_REQUEST) {
                const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
                xcb_selection_notify_event_t reply {};
                reply.response_type = XCB_SELECTION_NOTIFY;
                reply.time = request->time;
                reply.requestor = request->requestor;
                reply.selection = request->selection;
                reply.target = request->target;
                reply.property = request->property;
                bool answer = true;
                if (request->target == targets) {
                    const xcb_atom_t list[] = { targets, offered };
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor,
                        request->property, XCB_ATOM_ATOM, 32, 2, list);
                } else if (request->target != offered) {
                    reply.property = XCB_ATOM_NONE;
                } else if (std::fputs("request\n", stdout), std::fflush(stdout),
                    mode == QLatin1String("silent")) {
                    answer = false; // hung: the request is never answered
                } else if (mode == QLatin1String("plain")) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor,
                        request->property, offered, 8, uint32_t(content.size()),
                        content.constData());
                } else {
                    const uint32_t events[] = { XCB_EVENT_MASK_PROPERTY_CHANGE };
                    xcb_change_window_attributes(c, request->requestor, XCB_CW_EVENT_MASK, events);
                    const uint32_t total = uint32_t(content.size());
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor,
                        request->property, incr, 32, 1, &total);
                    transfer = Transfer();
                    transfer.requestor = request->requestor;
                    transfer.property = request->property;
                    transfer.active = true;
                    transfer.waitingForDelete = true;
                }
                if (answer) {
                    xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                        reinterpret_cast<const char*>(&reply));
                    xcb_flush(c);
                }
            }
            std::free(event);
        }
    }
}
