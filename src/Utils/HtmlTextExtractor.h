#pragma once

#include <QString>

// The character content of an HTML document as a reader sees it: one line a block (paragraphs,
// list items, table cells, line breaks), runs of white space collapsed to one space outside
// <pre>, nothing of <head>, <script> or <style>.
//
// Built on HtmlTokenizer, which the rich-text renderer shares: one forward pass over tags and
// characters with no tree and no stack, so the time and memory it takes grow with the input's
// size alone, never with its nesting depth or its unmatched tags. It reads only the given text:
// no network, no file, no external entity.
namespace HtmlTextExtractor {

QString plainText(const QString& html);

} // namespace HtmlTextExtractor
