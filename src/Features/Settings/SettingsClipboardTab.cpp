/*
 * Builds the clipboard settings card and keeps it in two-way sync with SettingsStore. Each
 * widget's signal calls a store setter. The store's changed and key-warning signals, and the
 * validator's testing and message signals, all call refresh, which copies every stored value back
 * into the widgets. The show helpers write only when a widget differs and block its signals while
 * doing so. That way refresh neither echoes values back into the store nor moves the cursor of the
 * field being typed in. The test button hands off to AIConnectionValidator, whose state refresh
 * shows as button text, a status line and its colour.
 */
#include "Features/Settings/SettingsClipboardTab.h"

#include "Features/Settings/SettingsBadge.h"
#include "Features/Settings/SettingsDivider.h"
#include "Features/Settings/SettingsLabelBlock.h"
#include "Features/Settings/SettingsRowFrame.h"
#include "Features/Settings/SettingsStepper.h"
#include "Features/Settings/SettingsSwitch.h"
#include "Features/Settings/SettingsView.h"
#include "Pro/AI/AIConnectionValidator.h"
#include "Settings/SettingsStore.h"
#include "Utils/KeyboardFocusRing.h"
#include "Utils/SettingsText.h"
#include "Utils/TechSecondaryButtonStyle.h"
#include "Utils/TechTheme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Editors and fields sit on their own rounded, outlined background.
const SettingsRowFrame::Look fieldLook { 0.45, 0.8, 0.8, 6 };
// Both looks go to SettingsRowFrame: fieldLook wraps the editors and line fields, pickerLook wraps
// the two translation pickers.
const SettingsRowFrame::Look pickerLook { 0.34, 0.72, 0.8, 6 };

// Only Base becomes transparent, so the edit's text area paints nothing and the SettingsRowFrame
// behind it shows through; the rest of the palette stays default.
QPalette transparentBase()
{
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::transparent);
    return palette;
}

// A borderless, monospaced, fixed-height multi-line editor; Tab moves focus instead of inserting a
// tab character, so keyboard users can leave the field.
QPlainTextEdit* editor(const QString& name, int height)
{
    auto* edit = new QPlainTextEdit;
    edit->setAccessibleName(name);
    edit->setFrameShape(QFrame::NoFrame);
    edit->setPalette(transparentBase());
    // The viewport must stop filling its background too, or the transparent Base would still be
    // covered.
    edit->viewport()->setAutoFillBackground(false);
    edit->setFont(TechTheme::monospacedFont(13));
    edit->setTabChangesFocus(true);
    edit->setFixedHeight(height);
    return edit;
}

// The single-line counterpart: no frame, transparent base, and the placeholder shown while the
// field is empty.
QLineEdit* field(const QString& name, const QString& placeholder)
{
    auto* edit = new QLineEdit;
    edit->setAccessibleName(name);
    edit->setFrame(false);
    edit->setPalette(transparentBase());
    edit->setFont(TechTheme::monospacedFont(13));
    edit->setPlaceholderText(placeholder);
    return edit;
}

// The editor on its framed background, clipped to the rounded shape by its margins.
QWidget* framed(QWidget* inner, int horizontal, int vertical)
{
    // The layout reparents inner into the frame; callers pass 4 by 4 margins for the editors and
    // 12 by 10 for the line fields.
    auto* frame = new SettingsRowFrame(fieldLook);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    layout->addWidget(inner);
    return frame;
}

// Shows text unless the widget already holds it, so typing keeps its cursor.
void showText(QLineEdit* edit, const QString& text)
{
    if (edit->text() != text) {
        // The field's edits are stored from textEdited, which setText never emits; the blocker
        // also keeps textChanged quiet while a stored value is shown.
        const QSignalBlocker blocker(edit);
        edit->setText(text);
    }
}

void showText(QPlainTextEdit* edit, const QString& text)
{
    // The editors store on textChanged, which setPlainText does emit, so without the blocker
    // refresh would write the text straight back and cause another refresh; skipping equal text
    // keeps the cursor where the user is typing.
    if (edit->toPlainText() != text) {
        const QSignalBlocker blocker(edit);
        edit->setPlainText(text);
    }
}

void showChecked(QAbstractButton* button, bool checked)
{
    // toggled is wired to a store setter, so the blocker stops a shown value from being saved
    // again.
    if (button->isChecked() != checked) {
        const QSignalBlocker blocker(button);
        button->setChecked(checked);
    }
}

void showLanguage(QComboBox* box, TranslationLanguage language)
{
    // findData gives -1 when the stored language has no item in this box, and index -1 leaves the
    // box with no selection.
    const int index = box->findData(rawValue(language));
    if (box->currentIndex() != index) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(index);
    }
}

} // namespace

// The stepper gets a lambda that reads the stored history count each time it is called, rather
// than a value copied now.
SettingsClipboardTab::SettingsClipboardTab(
    SettingsStore& settings, AIConnectionValidator& validator, QWidget* parent)
    : TechCard(false, 10, parent)
    , m_settings(settings)
    , m_validator(validator)
    , m_layout(new QVBoxLayout(this))
    , m_historyBadge(SettingsView::statusBadge(QString()))
    , m_historyStepper(
          new SettingsStepper(50, 5000, 50, [&settings] { return settings.historyMaxCount(); }))
    , m_dedup(new SettingsSwitch(QStringLiteral("Deduplicate")))
    , m_autoPaste(new SettingsSwitch(QStringLiteral("Auto paste")))
    , m_autoClose(new SettingsSwitch(QStringLiteral("Auto close")))
    , m_ignoredApps(editor(QStringLiteral("Ignored apps"), 92))
    , m_ignoredExtensions(editor(QStringLiteral("Ignored file suffixes"), 58))
    , m_translation(new SettingsSwitch(QStringLiteral("Translation")))
    , m_source(new QComboBox)
    , m_target(new QComboBox)
    , m_baseURL(field(QStringLiteral("AI base URL"), QStringLiteral("http://127.0.0.1:4000/v1")))
    , m_model(field(QStringLiteral("AI model"), QStringLiteral("gpt-5.4-mini")))
    , m_apiKey(field(QStringLiteral("AI API key"), QStringLiteral("sk-...")))
    , m_apiKeyWarning(SettingsView::statusText(QString(), &ThemePalette::warning))
    , m_test(new QPushButton(QStringLiteral("Test AI Connection")))
    , m_testStatus(SettingsView::statusText(QString(), &ThemePalette::warning))
{
    setObjectName(QStringLiteral("ClipboardTab"));
    // Password echo mode masks the key both as it is typed and when refresh shows the stored one.
    m_apiKey->setEchoMode(QLineEdit::Password);
    m_apiKeyWarning->setObjectName(QStringLiteral("ApiKeyWarning"));
    // Example: "50" is narrower than 46 pixels with padding, so the badge still takes 46 and the
    // stepper beside it does not shift as the count grows.
    m_historyBadge->setMinimumTextWidth(46);
    // Each item shows the display name and carries the raw value as data; showLanguage and the
    // activated handlers match languages by that data.
    for (TranslationLanguage language : allTranslationLanguages) {
        m_source->addItem(displayName(language), rawValue(language));
    }
    // The target box is filled from its own list, so it can offer a different set of languages
    // than the source box.
    for (TranslationLanguage language : translationTargetChoices) {
        m_target->addItem(displayName(language), rawValue(language));
    }
    m_source->setAccessibleName(QStringLiteral("Source"));
    m_target->setAccessibleName(QStringLiteral("Target"));

    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(14);

    auto* history = new QHBoxLayout;
    history->setSpacing(14);
    // Stretch 1 gives the label block the spare width, pushing the badge and stepper to the right
    // edge.
    history->addWidget(SettingsView::labelBlock(QStringLiteral("History depth"),
                           QStringLiteral("Maximum local records before pruning")),
        1);
    auto* counter = new QHBoxLayout;
    counter->setSpacing(8);
    counter->addWidget(m_historyBadge);
    counter->addWidget(m_historyStepper);
    history->addLayout(counter);
    m_layout->addLayout(history);

    m_layout->addWidget(SettingsView::settingsRow(QStringLiteral("Deduplicate"),
        QStringLiteral("Skip consecutive identical captures."), m_dedup));
    m_layout->addWidget(SettingsView::settingsRow(QStringLiteral("Auto paste"),
        QStringLiteral("After selecting a clip, send Ctrl+V automatically."), m_autoPaste));
    m_layout->addWidget(SettingsView::settingsRow(QStringLiteral("Auto close"),
        QStringLiteral("Close drawer after selection."), m_autoClose));
    m_layout->addWidget(fieldBlock(QStringLiteral("Ignored apps"),
        QStringLiteral("One window class or program name per line"), framed(m_ignoredApps, 4, 4)));
    m_layout->addWidget(fieldBlock(QStringLiteral("Ignored file suffixes"),
        QStringLiteral("Comma, space, or line separated; examples: mov, zip, psd"),
        framed(m_ignoredExtensions, 4, 4)));

    m_layout->addWidget(new SettingsDivider);

    m_layout->addWidget(SettingsView::settingsRow(QStringLiteral("Translation"),
        QStringLiteral("Use Apertium translation by default, or AI when an API key is configured."),
        m_translation));
    auto* languages = new QHBoxLayout;
    languages->setSpacing(10);
    languages->addWidget(translationPicker(QStringLiteral("Source"), m_source), 1);
    languages->addWidget(translationPicker(QStringLiteral("Target"), m_target), 1);
    m_layout->addLayout(languages);

    m_layout->addWidget(fieldBlock(QStringLiteral("AI base URL"),
        QStringLiteral("OpenAI-compatible endpoint URL"), framed(m_baseURL, 12, 10)));
    m_layout->addWidget(fieldBlock(QStringLiteral("AI model"),
        QStringLiteral("OpenAI-compatible model identifier"), framed(m_model, 12, 10)));
    QWidget* keyBlock = fieldBlock(QStringLiteral("AI API key"),
        QStringLiteral("API key for your OpenAI-compatible endpoint"), framed(m_apiKey, 12, 10));
    // fieldBlock always builds a QVBoxLayout, so the cast holds; the warning lands under the
    // framed key field inside the same block.
    static_cast<QVBoxLayout*>(keyBlock->layout())->addWidget(m_apiKeyWarning);
    m_layout->addWidget(keyBlock);

    m_test->setObjectName(QStringLiteral("TestAIConnectionButton"));
    m_testStatus->setObjectName(QStringLiteral("TestAIConnectionStatus"));
    TechSecondaryButtonStyle::apply(m_test);
    auto* testRow = new QHBoxLayout;
    testRow->setSpacing(10);
    // As wide as its text, with or without a result beside it.
    testRow->addWidget(m_test, 0, Qt::AlignLeft | Qt::AlignVCenter);
    testRow->addWidget(m_testStatus, 1);
    m_layout->addLayout(testRow);
    // The click only starts the test; its progress and result come back through the two validator
    // signals below, each of which reruns refresh.
    connect(m_test, &QPushButton::clicked, &m_validator, &AIConnectionValidator::testConnection);
    connect(&m_validator, &AIConnectionValidator::isTestingChanged, this,
        &SettingsClipboardTab::refresh);
    connect(&m_validator, &AIConnectionValidator::statusMessageChanged, this,
        &SettingsClipboardTab::refresh);

    // The stepper's valueChosen and the switches' toggled go straight to store setters; the
    // store's changed signal then runs refresh, which finds these widgets already matching and
    // leaves them alone.
    connect(m_historyStepper, &SettingsStepper::valueChosen, &m_settings,
        &SettingsStore::setHistoryMaxCount);
    connect(m_dedup, &QAbstractButton::toggled, &m_settings,
        &SettingsStore::setDedupConsecutiveEnabled);
    connect(
        m_autoPaste, &QAbstractButton::toggled, &m_settings, &SettingsStore::setAutoPasteEnabled);
    connect(m_autoClose, &QAbstractButton::toggled, &m_settings,
        &SettingsStore::setAutoCloseDrawerEnabled);
    connect(m_translation, &QAbstractButton::toggled, &m_settings, &SettingsStore::setProAIEnabled);
    // Every keystroke stores the editor's whole text; the blocked setPlainText in showText keeps
    // refresh from reaching this handler.
    connect(m_ignoredApps, &QPlainTextEdit::textChanged, this,
        [this] { m_settings.setIgnoredAppListText(m_ignoredApps->toPlainText()); });
    connect(m_ignoredExtensions, &QPlainTextEdit::textChanged, this,
        [this] { m_settings.setIgnoredFileExtensionsText(m_ignoredExtensions->toPlainText()); });
    // textEdited fires only for user edits, never for setText, so showing a stored value does not
    // save it again.
    connect(m_baseURL, &QLineEdit::textEdited, &m_settings, &SettingsStore::setProAIBaseURL);
    connect(m_model, &QLineEdit::textEdited, &m_settings, &SettingsStore::setProAIModel);
    connect(m_apiKey, &QLineEdit::textEdited, &m_settings, &SettingsStore::setProAIAPIKey);
    // activated fires only when the user picks an item; data that parses to no language is ignored
    // and the store stays unchanged.
    connect(m_source, &QComboBox::activated, this, [this](int index) {
        if (const auto language
            = translationLanguageFromRawValue(m_source->itemData(index).toString())) {
            m_settings.setProTranslationSourceLanguage(*language);
        }
    });
    connect(m_target, &QComboBox::activated, this, [this](int index) {
        if (const auto language
            = translationLanguageFromRawValue(m_target->itemData(index).toString())) {
            m_settings.setProTranslationTarget(*language);
        }
    });
    // Any change in the store, whether made on this tab or elsewhere, resyncs every widget here.
    connect(&m_settings, &SettingsStore::changed, this, &SettingsClipboardTab::refresh);
    connect(&m_settings, &SettingsStore::apiKeyStorageWarningChanged, this,
        &SettingsClipboardTab::refresh);
    // Fills the widgets with the stored values before the tab is first shown; the blockers in the
    // helpers keep this first pass from writing anything back.
    refresh();
}

QWidget* SettingsClipboardTab::fieldBlock(
    const QString& title, const QString& subtitle, QWidget* field)
{
    // Zero margins let the block line up with the rows around it; the label block sits 8 pixels
    // above the field.
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(SettingsView::labelBlock(title, subtitle));
    layout->addWidget(field);
    return block;
}

QWidget* SettingsClipboardTab::translationPicker(const QString& title, QComboBox* picker)
{
    // The title, upper-cased in a small bold muted font, sits above the combo box inside a framed
    // box.
    auto* box = new SettingsRowFrame(pickerLook);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(7);
    layout->addWidget(new SettingsText(
        title.toUpper(), TechTheme::systemFont(10, QFont::Bold), &ThemePalette::muted));
    layout->addWidget(picker);
    return box;
}

void SettingsClipboardTab::refresh()
{
    // The badge ignores unchanged text, so refreshing on every store change causes no needless
    // relayout.
    m_historyBadge->setText(QString::number(m_settings.historyMaxCount()));
    showChecked(m_dedup, m_settings.dedupConsecutiveEnabled());
    showChecked(m_autoPaste, m_settings.autoPasteEnabled());
    showChecked(m_autoClose, m_settings.autoCloseDrawerEnabled());
    showChecked(m_translation, m_settings.proAIEnabled());
    showText(m_ignoredApps, m_settings.ignoredAppListText());
    showText(m_ignoredExtensions, m_settings.ignoredFileExtensionsText());
    showLanguage(m_source, m_settings.proTranslationSourceLanguage());
    showLanguage(m_target, m_settings.proTranslationTarget());
    showText(m_baseURL, m_settings.proAIBaseURL());
    showText(m_model, m_settings.proAIModel());
    showText(m_apiKey, m_settings.proAIAPIKey());
    // Visibility follows has_value rather than the text, so a warning that is present but empty
    // still keeps its row.
    const auto warning = m_settings.apiKeyStorageWarning();
    m_apiKeyWarning->setText(warning.value_or(QString()));
    m_apiKeyWarning->setVisible(warning.has_value());

    const bool testing = m_validator.isTesting();
    m_test->setText(
        testing ? QStringLiteral("Testing\u2026") : QStringLiteral("Test AI Connection"));
    // A focused button that is disabled hands the focus on through the window, and it would
    // land on the first tab button; the tab holds it while the test runs and gives it back.
    if (testing && m_test->hasFocus()) {
        // Records whether the ring was showing so the same look can be restored, then moves focus
        // onto the tab itself before the button is disabled below.
        m_testRingWhileTesting = KeyboardFocusRing::shows(m_test);
        setFocus(Qt::OtherFocusReason);
    }
    // Disabling comes after focus has moved away, and enabling comes before focus is given back,
    // because a disabled button cannot take focus.
    m_test->setEnabled(!testing);
    // Focus is returned only while the tab still holds it; if the user moved elsewhere during the
    // test, focus stays there.
    if (!testing && hasFocus()) {
        KeyboardFocusRing::giveFocus(m_test, m_testRingWhileTesting);
    }
    // As with the warning, a missing message hides the status line; text stays empty rather than
    // stale.
    const auto result = m_validator.statusMessage();
    m_testStatus->setText(result.value_or(QString()));
    m_testStatus->setVisible(result.has_value());
    // Only the validator's own success text is a success; a server's error text may say "OK".
    m_testStatus->setRole(result == AIConnectionValidator::successMessage()
            ? &ThemePalette::success
            : &ThemePalette::warning);
}
