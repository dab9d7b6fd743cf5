// renderer-misbehaving: stands in for vellisent-render (named by VELLISENT_RENDERER) and does
// to each request what its body says, as a decoder beaten by a hostile input would:
//   pid      answers at once (a pixels frame holding its process id as text): a good renderer
//   refuse   answers with a failure frame and a reason
//   sleep    never answers (a decoder stuck waiting)
//   spin     never answers and keeps a core busy (a decoder in an endless loop)
//   eat      takes memory 16 MiB at a time until an allocation fails, then says it ran out; with
//            no limit it stops at 4 GiB and answers as if all were well
//   flood    announces an answer of 2 GiB and writes it for ever
//   twice    answers as pid does, and answers it again before the answer to the next request
//   wrong-id answers as pid does, under an id the program never gave

#include "Render/RenderProtocol.h"

#include <QFile>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

namespace Protocol = RenderProtocol;

bool readExactly(char* into, size_t size)
{
    while (size > 0) {
        const ssize_t got = ::read(STDIN_FILENO, into, size);
        if (got <= 0)
            return false;
        into += got;
        size -= size_t(got);
    }
    return true;
}

void writeAll(QByteArrayView bytes)
{
    const char* from = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, from, left);
        if (put <= 0)
            std::_Exit(0);
        from += put;
        left -= size_t(put);
    }
}

// The renderer's process id as the program knows it: in a PID namespace of its own the renderer
// is 1 to itself, but /proc is the program's, where "self" names it by the program's number.
QByteArray processId()
{
    const QByteArray self = QFile::symLinkTarget(QStringLiteral("/proc/self")).toUtf8();
    return self.mid(self.lastIndexOf('/') + 1);
}

} // namespace

int main()
{
    // An answer kept to be given once more, out of turn.
    QByteArray again;
    for (;;) {
        char header[Protocol::headerSize];
        if (!readExactly(header, sizeof header))
            return 0;
        const QByteArrayView head(header, sizeof header);
        QByteArray body(
            qsizetype(Protocol::numberAt(head, 0)) - (Protocol::headerSize - Protocol::lengthSize),
            0);
        if (!readExactly(body.data(), size_t(body.size())))
            return 0;
        const quint32 id = Protocol::numberAt(head, Protocol::idOffset);
        const auto answer = [id](QByteArray frame) {
            Protocol::stampId(frame, id);
            writeAll(frame);
        };
        if (!again.isEmpty()) {
            writeAll(again);
            again.clear();
        }
        if (body == "pid") {
            answer(Protocol::frame(Protocol::Tag::pixels, processId()));
        } else if (body == "twice") {
            again = Protocol::frame(Protocol::Tag::pixels, "stale", id);
            answer(Protocol::frame(Protocol::Tag::pixels, processId()));
        } else if (body == "wrong-id") {
            writeAll(Protocol::frame(Protocol::Tag::pixels, processId(), id + 1000));
        } else if (body == "refuse") {
            answer(Protocol::failureFrame(
                Protocol::Refusal::unreadable, QStringLiteral("Not a picture.")));
        } else if (body == "sleep") {
            for (;;)
                ::pause();
        } else if (body == "spin") {
            volatile unsigned long long turns = 0;
            for (;;)
                turns = turns + 1;
        } else if (body == "eat") {
            constexpr size_t chunk = 16 * 1024 * 1024;
            std::vector<char*> held;
            size_t total = 0;
            while (total < (size_t(4) << 30)) {
                char* block = static_cast<char*>(std::malloc(chunk));
                if (!block) {
                    answer(Protocol::failureFrame(Protocol::Refusal::outOfMemory));
                    break;
                }
                std::memset(block, 1, chunk);
                held.push_back(block);
                total += chunk;
            }
            if (total >= (size_t(4) << 30))
                answer(Protocol::frame(Protocol::Tag::pixels, "ate it all"));
            for (char* block : held)
                std::free(block);
        } else if (body == "flood") {
            QByteArray head;
            Protocol::appendNumber(head, 0x7fffffffu);
            head.append(char(Protocol::Tag::pixels));
            Protocol::appendNumber(head, id);
            writeAll(head);
            const QByteArray block(1 << 20, 'x');
            for (;;)
                writeAll(block);
        }
    }
}
