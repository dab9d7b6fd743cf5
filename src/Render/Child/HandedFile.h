#pragma once

// The file the program opened for the request being answered and handed over as a descriptor
// (with the request over the pooled renderer's input, or as descriptor 3 of a renderer started
// for one document), so that no decoder ever opens the file by its path: the sandbox would
// refuse it. -1 when the request came with none.
namespace HandedFile {

int descriptor();
// Takes the descriptor over; the previous one, if any, is closed.
void take(int descriptor);
// Closes the request's descriptor; a renderer's own descriptor 3 stays.
void endRequest();
// Marks the descriptor as the renderer's for its whole life (a document session).
void keepForLife(int descriptor);

} // namespace HandedFile
