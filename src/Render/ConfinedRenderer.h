#pragma once

#include "Render/RenderCancel.h"
#include "Render/RenderError.h"
#include "Render/RenderLimits.h"
#include "Render/RenderProtocol.h"
#include "Utils/Result.h"

#include <QByteArrayView>

#include <memory>

// Asks the renderer (vellisent-render) one stateless question at a time: decode a picture,
// flatten a rich text, read a video's first frame. Used blocking, from worker threads only (the
// preview's pool, the clipboard reader, the action pool), never from the GUI thread.
//
// A few renderers are kept warm (at most maxIdle idle, each ended after idleLifetimeMs unused),
// so a copied picture costs no process start. run() takes an idle renderer or starts one, sends
// the request and waits for the whole answer in slices of at most 50 ms; when the wall-clock
// limit passes, the cancel flag is set, the answer grows past maxAnswerBytes or the renderer
// dies, the renderer's whole process group is killed and the renderer never used again. The
// processor limit is the renderer's RLIMIT_CPU, moved to what it has used so far plus the
// request's allowance before each request; the memory limit is its RLIMIT_AS, set when it starts
// (renderers started under different limits are kept apart).
//
// Every request carries an id of its own that the answer must echo: an answer to another request
// (a renderer that answered one question twice) or one nobody asked for is a breach like those
// above, so a stray answer is never taken for the next question's.
//
// Renderers are started by one launcher thread: a child's parent-death signal fires when the
// thread that forked it ends, and pool threads come and go. The launcher ends once no renderer it
// started lives (an idle program holds none) and starts again for the next request. Each runs in a
// process group of its own, with no descriptor of the program's but its three pipes, no new
// privileges and no core file (Platform/ConfinedProcess), in a sandbox of its own
// (Platform/RendererSandbox; the renderer is PID 1 of its namespace where the kernel allows), and
// ends with the program.
class ConfinedRenderer
{
public:
    static constexpr int maxIdle = 2;
    static constexpr int idleLifetimeMs = 30000;

    // The program's renderers. Never destroyed: a quit must not wait for a renderer.
    static ConfinedRenderer& shared();

    // handedFile, when not -1, is a descriptor of the program's (a file to decode, opened here)
    // that goes to the renderer with the request, so that it never opens the file by its path.
    Result<RenderAnswer, RenderError> run(RenderProtocol::Tag kind, QByteArrayView body,
        const RenderLimits& limits, const RenderCancel& cancel = RenderCancel(),
        int handedFile = -1);

    // Starts a renderer under limits in the background when none is idle, so that the next
    // request finds one warm. Returns at once; safe on the GUI thread.
    void warmUp(const RenderLimits& limits);

    // At quit: kills every renderer, idle or busy (their requests return stopped), and starts no
    // more. Returns at once.
    static void shutDown();

    // How many renderers are running (idle and busy), for tests.
    int runningCount() const;
    // The process ids of the idle renderers, for tests.
    QList<qint64> idleProcessIds() const;

    // Ends the idle renderers now (tests start from a cold pool).
    void endIdle();

    ~ConfinedRenderer();

private:
    ConfinedRenderer();
    class Pool;
    std::unique_ptr<Pool> m_pool;
};
