/*
 * Builds the preview pane: a header with a status capsule, an original/result mode picker and
 * action buttons, above a stacked content area. That area holds a busy view, a result view, a
 * no-clip placeholder and, when needed, one ClipContentPreview. setInputs(), the mode buttons and
 * the system translation's progress all end in refresh(), which asks ClipPreviewPaneState which
 * header parts and which content to show, then applies the answer. The clip preview is kept while
 * the same clip (or an editor following another text clip) is shown, and rebuilt otherwise. The
 * pane holds one system translation at a time.
 */
#include "Features/Drawer/Preview/ClipPreviewPane.h"

#include "Features/Drawer/Preview/ClipContentPreview.h"
#include "Features/Drawer/Preview/PlainTextPreview.h"
#include "Features/Drawer/Preview/PreviewPlaceholder.h"
#include "Models/TranslationLanguageResolver.h"
#include "Platform/SystemTranslator.h"
#include "Utils/TechCapsule.h"
#include "Utils/TechPrimaryButtonStyle.h"
#include "Utils/TechSecondaryButtonStyle.h"
#include "Utils/TechTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using ClipPreviewPaneState::Content;
using ClipPreviewPaneState::DisplayMode;

// Skips setPalette when the colour already matches. The callers run this from paintEvent on every
// paint, to follow the active theme.
void setTextColour(QLabel* label, const QColor& colour)
{
    if (label->palette().color(QPalette::WindowText) == colour)
        return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The caption beside the pane's title, on a tinted capsule.
class StatusCapsule : public QWidget
{
public:
    explicit StatusCapsule(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("PreviewStatusCapsule"));
        // Gives way first when a narrow drawer cannot fit the header's buttons.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    void setText(const QString& text)
    {
        m_text = text;
        updateGeometry();
        update();
    }
    QString text() const { return m_text; }
    // Text width plus 16 and line height plus 8: text 60 wide and 14 high gives a capsule of 76 by
    // 22.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return { metrics.horizontalAdvance(m_text) + 16, metrics.height() + 8 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemePalette p = TechTheme::activePalette();
        QPainter painter(this);
        // Fills the capsule with the success colour at 15% and writes the text in the full success
        // colour.
        TechCapsule::paint(painter, QRectF(rect()), ThemePalette::withOpacity(p.success, 0.15),
            m_text, font(), p.success);
    }

private:
    QString m_text;
};

// One button of the display-mode picker: a symbol on a filled square while selected.
class ModeButton : public QPushButton
{
public:
    ModeButton(const QString& symbol, const QString& tooltip, QWidget* parent)
        : QPushButton(parent)
        , m_symbol(symbol)
    {
        setToolTip(tooltip);
        setFixedSize(28, 26);
        setCheckable(true);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemePalette p = TechTheme::activePalette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A disabled button is painted at 45% opacity rather than in the style's disabled colours.
        if (!isEnabled())
            painter.setOpacity(0.45);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        if (isChecked())
            painter.fillPath(shape, p.success);
        // The symbol uses the on-accent colour over the filled square, and the muted colour
        // otherwise.
        TechTheme::paintSymbol(painter, m_symbol, QRectF(rect()), 12,
            isChecked() ? p.onAccent : p.muted, QFont::DemiBold);
    }

private:
    QString m_symbol;
};

// The rounded, tinted frame around the two mode buttons. It only paints; the layout the pane sets
// on it places the buttons.
class ModePicker : public QWidget
{
public:
    explicit ModePicker(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("PreviewDisplayModePicker"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemePalette p = TechTheme::activePalette();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Inset by half a pixel so the 1-pixel outline falls on whole pixels and is not clipped at
        // the edges.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, TechTheme::materialTint(TechTheme::activeTheme()));
        painter.setPen(QPen(ThemePalette::withOpacity(p.line, 0.55), 1));
        painter.drawPath(shape);
    }
};

// A turning arc in the success colour; it runs only while shown.
class BusySpinner : public QWidget
{
public:
    explicit BusySpinner(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(28, 28);
        // About 60 ticks a second, each turning the arc 6 degrees, so one full turn takes 60
        // ticks, just under a second.
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 6) % 360;
            update();
        });
    }

protected:
    // The timer ticks only while the spinner is visible, so a hidden spinner neither wakes nor
    // repaints.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = TechTheme::activePalette().success;
        const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
        painter.setPen(QPen(ThemePalette::withOpacity(colour, 0.2), 3));
        painter.drawEllipse(ring);
        painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt arc angles are in sixteenths of a degree. The arc spans 100 degrees from a start of
        // minus the angle; as the angle grows it moves clockwise.
        painter.drawArc(ring, -m_angle * 16, 100 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

// The result of an action: its title, the "TEXT" tag and the selectable text.
class ResultView : public QWidget
{
public:
    explicit ResultView(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("PreviewResultView"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 14, 14, 14);
        column->setSpacing(8);
        auto* row = new QHBoxLayout;
        m_title = new QLabel(this);
        m_title->setObjectName(QStringLiteral("PreviewResultTitle"));
        QFont titleFont = TechTheme::labelFont();
        titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        m_title->setFont(titleFont);
        m_title->setTextFormat(Qt::PlainText);
        m_tag = new QLabel(QStringLiteral("TEXT"), this);
        m_tag->setFont(TechTheme::monospacedFont(10, QFont::Bold));
        row->addWidget(m_title, 1);
        row->addWidget(m_tag);
        column->addLayout(row);
        m_text = new PlainTextPreview(QString(), this);
        m_text->document()->setDocumentMargin(16);
        column->addWidget(m_text, 1);
    }

    void setResult(const QString& title, const QString& text)
    {
        // The title is stored upper-cased, so title() returns the upper-cased text.
        m_title->setText(title.toUpper());
        m_text->showText(text);
    }
    QString title() const { return m_title->text(); }
    QString text() const { return m_text->toPlainText(); }

protected:
    // Only brings the label colours in line with the active theme; the view itself draws no
    // background.
    void paintEvent(QPaintEvent*) override
    {
        const ThemePalette p = TechTheme::activePalette();
        setTextColour(m_title, p.success);
        setTextColour(m_tag, p.muted);
    }

private:
    QLabel* m_title;
    QLabel* m_tag;
    PlainTextPreview* m_text;
};

// Makes a header button that never takes keyboard focus, styled as primary or secondary with the
// given symbol.
QPushButton* actionButton(const QString& objectName, const QString& label, const QString& symbol,
    bool primary, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(objectName);
    button->setFocusPolicy(Qt::NoFocus);
    if (primary)
        TechPrimaryButtonStyle::apply(button, symbol);
    else
        TechSecondaryButtonStyle::apply(button, symbol);
    // In a narrow drawer the label shrinks, then is cut, rather than widening the drawer.
    button->setMinimumWidth(44);
    return button;
}

} // namespace

// Lays out the header and the content area and wires each button to its action. It ends with
// refresh(), so the header and the current view match the initial inputs before anything is set.
ClipPreviewPane::ClipPreviewPane(
    std::unique_ptr<SystemTranslator> translator, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_translator(std::move(translator))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("ClipPreviewPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = new QLabel(QStringLiteral("PREVIEW"), this);
    m_title->setObjectName(QStringLiteral("PreviewTitle"));
    QFont titleFont = TechTheme::roundedFont(13, QFont::Black);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    m_title->setFont(titleFont);
    auto* capsule = new StatusCapsule(this);
    capsule->setFont(TechTheme::systemFont(11, QFont::Bold));
    m_capsule = capsule;
    header->addWidget(m_title);
    header->addWidget(m_capsule);
    header->addStretch(1);

    m_picker = new ModePicker(this);
    auto* pickerRow = new QHBoxLayout(m_picker);
    pickerRow->setContentsMargins(4, 4, 4, 4);
    pickerRow->setSpacing(3);
    m_showOriginal
        = new ModeButton(QStringLiteral("photo"), QStringLiteral("Show original clip"), m_picker);
    m_showOriginal->setObjectName(QStringLiteral("ShowOriginalButton"));
    m_showResult = new ModeButton(
        QStringLiteral("text.alignleft"), QStringLiteral("Show OCR or AI result"), m_picker);
    m_showResult->setObjectName(QStringLiteral("ShowResultButton"));
    pickerRow->addWidget(m_showOriginal);
    pickerRow->addWidget(m_showResult);
    connect(m_showOriginal, &QPushButton::clicked, this,
        [this] { setDisplayMode(DisplayMode::original); });
    connect(
        m_showResult, &QPushButton::clicked, this, [this] { setDisplayMode(DisplayMode::result); });

    m_copy = actionButton(QStringLiteral("CopyResultButton"), QStringLiteral("Copy"),
        QStringLiteral("doc.on.doc"), true, this);
    m_translate = actionButton(QStringLiteral("TranslateButton"), QStringLiteral("Translate"),
        QStringLiteral("character.bubble"), false, this);
    m_toText = actionButton(QStringLiteral("ToTextButton"), QStringLiteral("To Text"),
        QStringLiteral("text.viewfinder"), false, this);
    m_paste = actionButton(QStringLiteral("PastePreviewButton"), QStringLiteral("Paste"),
        QStringLiteral("arrowshape.turn.up.right"), true, this);
    header->addWidget(m_picker);
    header->addSpacing(-2); // the picker and Copy sit 6 apart
    header->addWidget(m_copy);
    header->addWidget(m_translate);
    header->addWidget(m_toText);
    header->addWidget(m_paste);
    column->addLayout(header);

    // Each handler checks that its callback is set. Translate, To Text and Paste also do nothing
    // without a clip.
    connect(m_copy, &QPushButton::clicked, this, [this] {
        if (m_actions.onCopyProResult)
            m_actions.onCopyProResult();
    });
    connect(m_translate, &QPushButton::clicked, this, [this] {
        if (m_inputs.clip)
            translate(*m_inputs.clip);
    });
    connect(m_toText, &QPushButton::clicked, this, [this] {
        if (m_inputs.clip && m_actions.onImageOCR)
            m_actions.onImageOCR(*m_inputs.clip);
    });
    connect(m_paste, &QPushButton::clicked, this, [this] {
        if (m_inputs.clip && m_actions.onPaste)
            m_actions.onPaste(*m_inputs.clip);
    });

    m_contentArea = new QWidget(this);
    m_contentArea->setObjectName(QStringLiteral("PreviewContentArea"));
    m_contentStack = new QStackedLayout(m_contentArea);
    m_contentStack->setContentsMargins(0, 0, 0, 0);

    m_busyView = new QWidget(m_contentArea);
    m_busyView->setObjectName(QStringLiteral("PreviewBusyView"));
    auto* busyColumn = new QVBoxLayout(m_busyView);
    busyColumn->setContentsMargins(24, 24, 24, 24);
    busyColumn->setSpacing(12);
    busyColumn->addStretch(1);
    busyColumn->addWidget(new BusySpinner(m_busyView), 0, Qt::AlignHCenter);
    m_busyLabel = new QLabel(m_busyView);
    m_busyLabel->setObjectName(QStringLiteral("PreviewBusyMessage"));
    m_busyLabel->setFont(TechTheme::systemFont(14, QFont::Medium));
    m_busyLabel->setAlignment(Qt::AlignCenter);
    busyColumn->addWidget(m_busyLabel);
    busyColumn->addStretch(1);
    m_resultView = new ResultView(m_contentArea);
    m_noClipView = new PreviewPlaceholder(QStringLiteral("rectangle.dashed"),
        QStringLiteral("No clip selected"),
        QStringLiteral("Select media or a document to preview it here."), m_contentArea);
    // These three views stay in the stack for the pane's life; only the clip preview is added and
    // removed.
    m_contentStack->addWidget(m_busyView);
    m_contentStack->addWidget(m_resultView);
    m_contentStack->addWidget(m_noClipView);
    column->addWidget(m_contentArea, 1);

    refresh();
}

ClipPreviewPane::~ClipPreviewPane() = default;

// Compares the old and new inputs to pick the mode. A different clip id, or a clip appearing or
// going, cancels any system translation and returns to the original. A changed result text then
// switches to the result when there is one, else to the original. For example, the same clip whose
// proResultText goes from none to some text switches to the result.
void ClipPreviewPane::setInputs(const ClipPreviewPaneInputs& inputs)
{
    // Swaps in the new inputs and keeps the old ones for the comparisons below.
    const ClipPreviewPaneInputs before = std::exchange(m_inputs, inputs);
    const auto idOf = [](const ClipPreviewPaneInputs& i) {
        return i.clip ? std::optional(i.clip->id) : std::nullopt;
    };
    const bool clipChanged = idOf(before) != idOf(inputs);
    if (clipChanged) {
        cancelSystemTranslation();
        m_displayMode = DisplayMode::original;
    }
    // Checked after the clip change, so a new clip that arrives with a new result opens on the
    // result.
    if (before.proResultText != inputs.proResultText)
        m_displayMode = inputs.hasResult() ? DisplayMode::result : DisplayMode::original;
    refresh();
}

void ClipPreviewPane::setDisplayMode(DisplayMode mode)
{
    m_displayMode = mode;
    refresh();
}

// When configured, hands the job to the AI translation callback. Otherwise it translates the
// clip's trimmed plain text with the system translator, from the source language to the resolved
// target, and reports the result or failure through the actions. A clip holding only the start of
// its text is ignored, and an empty text reports a failure message instead.
void ClipPreviewPane::translate(const ClipItem& clip)
{
    if (m_inputs.useConfiguredAITranslation) {
        if (m_actions.onAITranslate)
            m_actions.onAITranslate(clip);
        return;
    }
    if (clip.plainTextIsPrefix)
        return;
    const QString text = clip.plainText.value_or(QString()).trimmed();
    if (text.isEmpty()) {
        if (m_actions.onSystemTranslateFailure)
            m_actions.onSystemTranslateFailure(QStringLiteral("Select a text clip to translate."));
        return;
    }
    const auto source = localeLanguage(m_inputs.translationSourceLanguage);
    const QString target
        = TranslationLanguageResolver::targetLocaleLanguage(m_inputs.translationTargetLanguage);
    // Replacing a translation still running destroys the earlier one, so only the latest can
    // report back.
    m_systemTranslation = m_translator->translate(text, source, target);
    connect(m_systemTranslation.get(), &SystemTranslation::finished, this,
        [this, clip](const QString& translated) {
            finishSystemTranslation();
            if (m_actions.onSystemTranslateResult)
                m_actions.onSystemTranslateResult(clip, translated);
        });
    connect(m_systemTranslation.get(), &SystemTranslation::failed, this,
        [this](const QString& message) {
            finishSystemTranslation();
            if (m_actions.onSystemTranslateFailure)
                m_actions.onSystemTranslateFailure(message);
        });
    // Refreshes so that the busy view and the "Translating" label show while the translation runs.
    refresh();
}

// release() empties the member before deleteLater, so the pane no longer owns the object, and it
// is deleted after its signal has returned.
void ClipPreviewPane::finishSystemTranslation()
{
    // Deleted later: this runs inside one of the translation's own signals.
    if (m_systemTranslation)
        m_systemTranslation.release()->deleteLater();
    refresh();
}

// Dropping the translation deletes it, so its finished or failed signals no longer reach the pane.
// Nothing happens when none is running.
void ClipPreviewPane::cancelSystemTranslation()
{
    if (!m_systemTranslation)
        return;
    m_systemTranslation.reset();
    refresh();
}

// Combines the Pro busy state with the translator's own message; ClipPreviewPaneState decides
// which one is used.
QString ClipPreviewPane::busyMessage() const
{
    return ClipPreviewPaneState::busyMessage(m_inputs.proBusyState, m_translator->busyMessage());
}

// Header first, then content; both read only m_inputs, m_displayMode and the translation state.
void ClipPreviewPane::refresh()
{
    refreshHeader();
    refreshContent();
}

void ClipPreviewPane::refreshHeader()
{
    const auto header = ClipPreviewPaneState::header(m_inputs, m_displayMode);
    const bool busy = isBusy();
    // With no status label the capsule is hidden rather than shown empty.
    static_cast<StatusCapsule*>(m_capsule)->setText(header.statusLabel.value_or(QString()));
    m_capsule->setVisible(header.statusLabel.has_value());
    m_picker->setVisible(header.picker);
    m_copy->setVisible(header.copy);
    m_translate->setVisible(header.translate);
    m_toText->setVisible(header.toText);
    m_paste->setVisible(header.paste);

    // Show original is enabled only with a clip. Both mode buttons are checked to mirror
    // m_displayMode, including after setInputs() changed it.
    m_showOriginal->setEnabled(m_inputs.clip.has_value());
    m_showOriginal->setChecked(m_displayMode == DisplayMode::original);
    m_showResult->setChecked(m_displayMode == DisplayMode::result);
    // While anything is busy, every action button is disabled, so another action cannot start on
    // top of one that is running.
    m_copy->setEnabled(!busy);
    // A clip holding only the start of its text is translated once all of it is in.
    m_translate->setEnabled(!busy && !(m_inputs.clip && m_inputs.clip->plainTextIsPrefix));
    m_toText->setEnabled(!busy);
    m_paste->setEnabled(!busy);
    // The label follows both the AI translation's busy state and a running system translation.
    m_translate->setText(m_inputs.proBusyState == ProBusyKind::aiTranslate || isSystemTranslating()
            ? QStringLiteral("Translating")
            : QStringLiteral("Translate"));
    m_toText->setText(m_inputs.proBusyState == ProBusyKind::imageOCR ? QStringLiteral("Reading")
                                                                     : QStringLiteral("To Text"));
}

void ClipPreviewPane::refreshContent()
{
    // The chosen content is kept in m_content.
    m_content = ClipPreviewPaneState::content(m_inputs, isSystemTranslating(), m_displayMode);
    switch (m_content) {
    case Content::busy:
        m_busyLabel->setText(busyMessage());
        m_contentStack->setCurrentWidget(m_busyView);
        break;
    case Content::result:
        // A result without its own title is headed "Pro Result".
        static_cast<ResultView*>(m_resultView)
            ->setResult(m_inputs.proResultTitle.value_or(QStringLiteral("Pro Result")),
                m_inputs.proResultText.value_or(QString()));
        m_contentStack->setCurrentWidget(m_resultView);
        break;
    case Content::noClip:
        m_contentStack->setCurrentWidget(m_noClipView);
        break;
    // Returns before dropClipPreview(), so the clip view survives.
    case Content::clip:
        showClipPreview();
        return;
    }
    // Another view took the area: the clip's preview (and an editor's unsaved draft) goes.
    dropClipPreview();
}

// Removed from the stack at once and deleted later, because this can run from inside the preview's
// own fileChanged signal.
void ClipPreviewPane::dropClipPreview()
{
    if (m_clipPreview) {
        m_clipPreview->deleteLater();
        m_contentStack->removeWidget(m_clipPreview);
        m_clipPreview = nullptr;
    }
}

void ClipPreviewPane::showClipPreview()
{
    // Dereferences the clip; this is reached only through Content::clip.
    const ClipItem& clip = *m_inputs.clip;
    if (m_clipPreview) {
        const ClipItem& shown = m_clipPreview->clip();
        const bool editorFollows = m_clipPreview->shown() == ClipContentPreview::Shown::editor
            && clip.type == ClipType::text && shown.type == ClipType::text;
        // The whole text of a clip that came with only its start changes nothing else.
        const bool textCameIn = shown.plainTextIsPrefix && !clip.plainTextIsPrefix
            && shown.id == clip.id && shown.contentHash == clip.contentHash;
        // The preview is reused in three cases: the editor moving between text clips (it keeps its
        // draft), the full text arriving for a clip shown with only its start, or an equal clip.
        // Anything else, such as an image clip replaced by a text clip, gets a new preview.
        if (editorFollows || textCameIn || shown == clip) {
            m_clipPreview->setClip(clip);
            m_contentStack->setCurrentWidget(m_clipPreview);
            // The same clip, but its file may have changed since it was read.
            m_clipPreview->revalidate();
            return;
        }
        // The old preview leaves the stack before the new one is added, so the stack holds one
        // clip preview at most.
        m_contentStack->removeWidget(m_clipPreview);
        m_clipPreview->deleteLater();
    }
    m_clipPreview = new ClipContentPreview(clip, m_actions.onSaveTextClip, m_contentArea);
    // A copied file rewritten or removed since it was read is read afresh.
    connect(m_clipPreview, &ClipContentPreview::fileChanged, this, [this, preview = m_clipPreview] {
        if (preview != m_clipPreview)
            return;
        dropClipPreview();
        refreshContent();
    });
    m_contentStack->addWidget(m_clipPreview);
    m_contentStack->setCurrentWidget(m_clipPreview);
}

void ClipPreviewPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown again (the drawer reopened): a copied file shown before may have changed meanwhile.
    if (m_clipPreview)
        m_clipPreview->revalidate();
}

// Hiding the pane, as when the drawer closes, stops a system translation that is running, so its
// result is never reported.
void ClipPreviewPane::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    cancelSystemTranslation();
}

// Themes the labels, draws the pane's 1-pixel rounded outline, and puts a faint fill (the line
// colour at 10%) behind the content area; the child views paint on top.
void ClipPreviewPane::paintEvent(QPaintEvent*)
{
    const ThemePalette p = TechTheme::activePalette();
    setTextColour(m_title, p.text);
    setTextColour(m_busyLabel, p.text);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.setPen(QPen(p.line, 1));
    painter.drawPath(outline);
    QPainterPath area;
    area.addRoundedRect(QRectF(m_contentArea->geometry()), 8, 8);
    painter.fillPath(area, ThemePalette::withOpacity(p.line, 0.1));
}
