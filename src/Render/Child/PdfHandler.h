#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The renderer's PDF requests: one document a renderer, opened by the first request and
// rendered page by page after it (RenderProtocol: open, render). Each returns a whole answer
// frame, or an empty array when the request breaks the exchange (a second open, a page before
// the open): the renderer then ends.
QByteArray handlePdfOpen(QByteArrayView body);
QByteArray handlePdfRender(QByteArrayView body);
