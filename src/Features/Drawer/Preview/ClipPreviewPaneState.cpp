/*
 * Decides what the preview pane shows from its inputs and display mode alone, with no widget
 * involved. statusLabel and capitalisedWords build the badge text. header chooses the badge and
 * the buttons, and calls itself on a copy stripped of the result when the original clip is shown.
 * content picks the busy, result, clip or empty view, and busyMessage names the running action.
 */
#include "Features/Drawer/Preview/ClipPreviewPaneState.h"

#include <QStringList>

namespace ClipPreviewPaneState {

QString capitalisedWords(const QString& text)
{
    // The text is lowered first so that only word starts are upper case. Any character that is not
    // a letter or digit starts a new word, so "plain-text FILE" becomes "Plain-Text File".
    QString result = text.toLower();
    bool atWordStart = true;
    for (QChar& ch : result) {
        if (ch.isLetterOrNumber()) {
            if (atWordStart)
                ch = ch.toUpper();
            atWordStart = false;
        } else {
            atWordStart = true;
        }
    }
    return result;
}

std::optional<QString> statusLabel(const ClipPreviewPaneInputs& inputs)
{
    // A non-empty result outranks the clip, so the label is the result's title (or "Result Ready")
    // even when no clip is selected.
    if (inputs.hasResult()) {
        if (!inputs.proResultTitle)
            return QStringLiteral("Result Ready");
        return capitalisedWords(*inputs.proResultTitle);
    }
    if (!inputs.clip)
        return std::nullopt;
    return capitalisedWords(inputs.clip->kindDisplayName());
}

bool canConvertImageToText(const ClipItem& clip)
{
    return clip.type == ClipType::media && !clip.documentURL();
}

Header header(const ClipPreviewPaneInputs& inputs, DisplayMode mode)
{
    Header header;
    // The copy drops the result, so the recursive call (default mode result) takes the clip branch
    // and cannot recurse again. The picker is then turned back on so the user can switch back to
    // the result.
    const bool showsOriginal = inputs.hasResult() && mode == DisplayMode::original && inputs.clip;
    if (showsOriginal) {
        ClipPreviewPaneInputs original = inputs;
        original.proResultTitle.reset();
        original.proResultText.reset();
        header = ClipPreviewPaneState::header(original);
        header.picker = true;
        return header;
    }
    header.statusLabel = statusLabel(inputs);
    if (inputs.hasResult()) {
        header.picker = true;
        header.copy = true;
    } else if (inputs.clip) {
        const ClipType type = inputs.clip->type;
        // Translate is offered only for text, rtf and html clips, and Paste for any clip; none of
        // the clip buttons appear beside a result.
        header.translate = inputs.translationEnabled
            && (type == ClipType::text || type == ClipType::rtf || type == ClipType::html);
        header.toText = inputs.imageOCREnabled && canConvertImageToText(*inputs.clip);
        header.paste = true;
    }
    return header;
}

Content content(const ClipPreviewPaneInputs& inputs, bool systemTranslating, DisplayMode mode)
{
    // Busy wins over both display modes, whether a pro action or the pane's own system translation
    // is running.
    if (inputs.proBusyState || systemTranslating)
        return Content::busy;
    if (mode == DisplayMode::result && inputs.hasResult())
        return Content::result;
    if (!inputs.clip)
        return inputs.hasResult() ? Content::result : Content::noClip;
    return Content::clip;
}

QString busyMessage(std::optional<ProBusyKind> kind, const QString& systemTranslationMessage)
{
    if (!kind)
        return systemTranslationMessage;
    switch (*kind) {
    case ProBusyKind::imageOCR:
        return QStringLiteral("Running image OCR...");
    case ProBusyKind::screenshotOCR:
        return QStringLiteral("Running screenshot OCR...");
    case ProBusyKind::addToVocabulary:
        return QStringLiteral("Saving to vocabulary...");
    case ProBusyKind::aiTranslate:
        return QStringLiteral("Translating text with AI...");
    case ProBusyKind::aiRewrite:
        return QStringLiteral("Rewriting text with AI...");
    case ProBusyKind::aiSummarize:
        return QStringLiteral("Summarizing text with AI...");
    }
    // Reached only for a value outside the listed enumerators.
    return systemTranslationMessage;
}

} // namespace ClipPreviewPaneState
