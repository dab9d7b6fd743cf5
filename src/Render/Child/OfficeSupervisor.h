#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The renderer's office request (OfficeRequest.h): starts LibreOffice on the document and waits
// for it, in the renderer's own process group and under the renderer's memory and processor
// limits, which LibreOffice inherits. The renderer takes in whatever LibreOffice leaves behind
// (it is their subreaper) and kills it once the launcher has ended, so no converter outlives
// its request; when the request is stopped from outside, the whole group goes at once.
QByteArray handleOffice(QByteArrayView body);
