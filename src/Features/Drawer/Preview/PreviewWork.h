#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QThreadPool>
#include <QtConcurrent>

#include <memory>
#include <utility>

// Payload reads, decodes, parses and PDF loads of the preview run here, never on the GUI
// thread. A result is handed back to its context object by a queued call; when the context is
// gone (the selection moved on and the preview was replaced), the result is dropped unseen.
namespace PreviewWork {

// The pool of the preview's work; two threads, so a slow file cannot hold up the next one
// for long and the previews never take the machine's cores from the rest of the program.
// It belongs to no object and is never destroyed: its destruction would wait for the work in
// hand, and a quit must never wait on a preview.
QThreadPool& pool();

// The pool of the office conversions, which wait on LibreOffice for up to half a minute each:
// apart, so that two slow documents never hold up the pictures and frames of the others.
QThreadPool& conversionPool();

// At quit: drops the work not yet started, and says whether some is still running (a decode
// that cannot be interrupted from inside the process).
bool abandon();

template<typename Work, typename Done>
void run(QObject* context, QThreadPool& on, Work work, Done done)
{
    using Result = decltype(work());
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcher<Result>::finished, context,
        [watcher, done = std::move(done)]() mutable {
            done(watcher->result());
            watcher->deleteLater();
        });
    watcher->setFuture(QtConcurrent::run(&on, std::move(work)));
}

template<typename Work, typename Done> void run(QObject* context, Work work, Done done)
{
    run(context, pool(), std::move(work), std::move(done));
}

// A QObject made on a worker thread is pushed to the GUI thread before it is handed over, and
// deleted through the GUI thread's event loop when the last holder lets go, wherever that is.
template<typename T> std::shared_ptr<T> handOver(std::unique_ptr<T> object)
{
    if (!object)
        return {};
    object->moveToThread(QCoreApplication::instance()->thread());
    return std::shared_ptr<T>(object.release(), [](T* o) { o->deleteLater(); });
}

} // namespace PreviewWork
