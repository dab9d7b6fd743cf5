#pragma once

#include "Render/RenderProtocol.h"

#include <QByteArray>
#include <QByteArrayView>

// The renderer's one table of the requests it answers: a kind's tag and the handler that
// decodes it. Every handler takes the request's body and returns a whole answer frame.
namespace RenderDispatch {

// The answer to one request; an empty array when the request breaks the exchange (an unknown
// tag, a request out of turn): the renderer then ends. An allocation that fails under the
// renderer's memory limit is answered as a failure (Refusal::outOfMemory).
QByteArray answer(RenderProtocol::Tag tag, QByteArrayView body);

} // namespace RenderDispatch
