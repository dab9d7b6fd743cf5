#include "Features/Drawer/DrawerPreviewSection.h"

#include "Data/Database/ClipRepository.h"
#include "Data/Database/ClipTextReader.h"
#include "Models/BuiltInClipPlugin.h"
#include "Platform/SystemTranslator.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Settings/SettingsStore.h"

#include <QVBoxLayout>

DrawerPreviewSection::DrawerPreviewSection(ClipboardMonitorService& monitor,
    SettingsStore& settings, SelectedClip selectedClip,
    std::function<void(const ClipItem&)> onPaste, std::unique_ptr<SystemTranslator> translator,
    QWidget* parent)
    : QWidget(parent)
    , m_monitor(monitor)
    , m_settings(settings)
    , m_selectedClip(std::move(selectedClip))
{
    setObjectName(QStringLiteral("DrawerPreviewSection"));
    m_reader = std::make_unique<ClipTextReader>(m_monitor.repository().databasePath());
    connect(m_reader.get(), &ClipTextReader::finished, this,
        [this](quint64 ticket, const QString&, const std::optional<QString>& text) {
            wholeTextRead(ticket, text);
        });
    ClipPreviewPane::Actions actions;
    actions.onPaste = std::move(onPaste);
    actions.onSaveTextClip = [this](const ClipItem& clip, const TextDraft& draft) {
        m_monitor.updateTextClip(clip, draft);
    };
    actions.onImageOCR = [this](const ClipItem& clip) { m_monitor.runImageOCR(clip); };
    actions.onAITranslate = [this](const ClipItem& clip) { m_monitor.runAITranslate(clip); };
    actions.onSystemTranslateResult = [this](const ClipItem& clip, const QString& text) {
        m_monitor.publishSystemTranslation(text, clip);
    };
    actions.onSystemTranslateFailure
        = [this](const QString& message) { m_monitor.reportSystemTranslationFailure(message); };
    // The clip selected when Copy is pressed; the monitor links the saved result to it only
    // when the result belongs to it.
    actions.onCopyProResult = [this] { m_monitor.copyProResultToPasteboard(m_selectedClip()); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pane = new ClipPreviewPane(std::move(translator), std::move(actions), this);
    layout->addWidget(m_pane);

    for (auto signal : { &ClipboardMonitorService::proResultTitleChanged,
             &ClipboardMonitorService::proResultTextChanged,
             &ClipboardMonitorService::proResultClipIDChanged })
        connect(&m_monitor, signal, this, &DrawerPreviewSection::refresh);
    connect(&m_monitor, &ClipboardMonitorService::proBusyStateChanged, this,
        &DrawerPreviewSection::refresh);
    // The start of a list may leave the selected clip out for a moment; the whole list tells.
    connect(&m_monitor, &ClipboardMonitorService::clipsChanged, this, [this] {
        if (m_monitor.clipsComplete())
            refresh();
    });
    connect(
        &m_settings, &SettingsStore::enabledPluginIDsChanged, this, &DrawerPreviewSection::refresh);
    connect(&m_settings, &SettingsStore::proAIEnabledChanged, this, &DrawerPreviewSection::refresh);
    for (auto signal : { &SettingsStore::proAIBaseURLChanged, &SettingsStore::proAIAPIKeyChanged,
             &SettingsStore::proAIModelChanged })
        connect(&m_settings, signal, this, &DrawerPreviewSection::refresh);
    connect(&m_settings, &SettingsStore::proTranslationSourceLanguageChanged, this,
        &DrawerPreviewSection::refresh);
    connect(&m_settings, &SettingsStore::proTranslationTargetChanged, this,
        &DrawerPreviewSection::refresh);
    connect(&m_settings, &SettingsStore::previewEnabledChanged, this,
        &DrawerPreviewSection::applySettings);
    connect(&m_settings, &SettingsStore::previewHeightChanged, this,
        &DrawerPreviewSection::applySettings);
    applySettings();
    refresh();
}

DrawerPreviewSection::~DrawerPreviewSection() = default;

ClipPreviewPaneInputs DrawerPreviewSection::currentInputs()
{
    ClipPreviewPaneInputs inputs;
    inputs.clip = m_selectedClip();
    if (inputs.clip) {
        requestWholeText(*inputs.clip);
        inputs.clip = withWholeText(*inputs.clip);
    } else {
        forgetWholeText();
    }
    // A result is shown only with the clip it was made from.
    if (inputs.clip && m_monitor.proResultClipID() == inputs.clip->id) {
        inputs.proResultTitle = m_monitor.proResultTitle();
        inputs.proResultText = m_monitor.proResultText();
    }
    inputs.proBusyState = m_monitor.proBusyState();
    const QSet<QString> plugins = m_settings.enabledPluginIDs();
    inputs.imageOCREnabled = plugins.contains(builtInPluginID(BuiltInClipPlugin::imageOCR));
    inputs.translationEnabled = plugins.contains(builtInPluginID(BuiltInClipPlugin::translateText));
    inputs.useConfiguredAITranslation
        = m_settings.proAIEnabled() && m_settings.hasConfiguredAITranslation();
    inputs.translationSourceLanguage = m_settings.proTranslationSourceLanguage();
    inputs.translationTargetLanguage = m_settings.proTranslationTarget();
    return inputs;
}

ClipItem DrawerPreviewSection::withWholeText(ClipItem clip) const
{
    if (clip.plainTextIsPrefix && !m_reading && m_wholeText && clip.id == m_wholeTextClipID
        && clip.contentHash == m_wholeTextHash) {
        clip.plainText = m_wholeText;
        clip.plainTextIsPrefix = false;
    }
    return clip;
}

void DrawerPreviewSection::requestWholeText(const ClipItem& clip)
{
    if (!clip.plainTextIsPrefix) {
        forgetWholeText();
        return;
    }
    if (!isVisible()) {
        // Not while the drawer is hidden: nothing shows it, and a paste reads it itself.
        forgetWholeText();
        return;
    }
    if (clip.id == m_wholeTextClipID && clip.contentHash == m_wholeTextHash)
        return;
    m_wholeTextClipID = clip.id;
    m_wholeTextHash = clip.contentHash;
    // The text of the clip selected before goes at once: two long texts are never held.
    m_wholeText.reset();
    m_reading = true;
    m_readTicket = m_reader->read(clip.id);
}

void DrawerPreviewSection::forgetWholeText()
{
    // A text read for a clip no longer selected is not wanted any more.
    if (m_reading)
        m_reader->cancel();
    m_reading = false;
    m_wholeText.reset();
    m_wholeTextClipID.clear();
    m_wholeTextHash.clear();
}

void DrawerPreviewSection::wholeTextRead(quint64 ticket, const std::optional<QString>& text)
{
    if (ticket != m_readTicket || !m_reading)
        return;
    m_reading = false;
    m_wholeText = text;
    if (text)
        refresh();
}

void DrawerPreviewSection::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The whole text let go when the drawer hid is read again, for the clip selected once the
    // drawer has chosen its selection for this opening.
    QMetaObject::invokeMethod(this, &DrawerPreviewSection::refresh, Qt::QueuedConnection);
}

void DrawerPreviewSection::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!m_reading && !m_wholeText)
        return;
    // A long text stays out of memory while the drawer is closed: the pane keeps only the
    // clip's start, as listed (an editor with unsaved changes keeps what they were made on).
    forgetWholeText();
    refresh();
}

void DrawerPreviewSection::refresh()
{
    if (m_settings.previewEnabled())
        m_pane->setInputs(currentInputs());
}

void DrawerPreviewSection::applySettings()
{
    const bool enabled = m_settings.previewEnabled();
    setFixedHeight(int(m_settings.previewHeight()));
    setVisible(enabled);
    if (enabled)
        refresh();
    else {
        m_pane->setInputs({}); // switched off: the pane's state goes with it
        forgetWholeText();
    }
}
