#pragma once

#include "Models/ClipItem.h"
#include "Models/TranslationLanguage.h"
#include "Pro/ProBusyKind.h"

#include <QString>

#include <optional>

// Everything the drawer hands the preview pane, rebuilt whenever one of them changes.
struct ClipPreviewPaneInputs
{
    std::optional<ClipItem> clip;
    // The monitor's result, given only while it belongs to the selected clip.
    std::optional<QString> proResultTitle;
    std::optional<QString> proResultText;
    std::optional<ProBusyKind> proBusyState;
    bool imageOCREnabled = false;
    bool translationEnabled = false;
    // Translation goes to the AI endpoint instead of the system translation.
    bool useConfiguredAITranslation = false;
    TranslationLanguage translationSourceLanguage = TranslationLanguage::autoDetect;
    TranslationLanguage translationTargetLanguage = TranslationLanguage::english;

    bool hasResult() const { return proResultText && !proResultText->isEmpty(); }
};

// What the pane shows for its inputs and its own state, decided without any widget.
namespace ClipPreviewPaneState {

enum class DisplayMode { original, result };
enum class Content { busy, result, noClip, clip };

struct Header
{
    std::optional<QString> statusLabel;
    bool picker = false;
    bool copy = false;
    bool translate = false;
    bool toText = false;
    bool paste = false;
};

// "Result Ready", the result's title or the clip's kind, each word capitalised; none without
// a result or a clip.
std::optional<QString> statusLabel(const ClipPreviewPaneInputs& inputs);
// The first letter of each word upper case, the others lower case ("HTML" reads "Html").
QString capitalisedWords(const QString& text);
// A picture held as a payload (not a copied image file) can be read to text.
bool canConvertImageToText(const ClipItem& clip);
// With a result the picker shows; switched back to the original clip, the badge and the
// buttons are the clip's again.
Header header(const ClipPreviewPaneInputs& inputs, DisplayMode mode = DisplayMode::result);
Content content(const ClipPreviewPaneInputs& inputs, bool systemTranslating, DisplayMode mode);
// The running action's message; the system translation's own when only it runs.
QString busyMessage(std::optional<ProBusyKind> kind, const QString& systemTranslationMessage);

} // namespace ClipPreviewPaneState
