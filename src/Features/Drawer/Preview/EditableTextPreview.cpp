/*
 * Edits a text clip's plain text, with a Save button that fades in once the text differs from what
 * was loaded. Only a head of the text goes into the editor. The rest stays in m_text and is passed
 * on at save, and a clip whose text is only a prefix is read-only. setClip decides on each update
 * whether to reload, keep the edits or adopt the saved text. The dirty state drives the button and
 * the frame colour, and both the button and Ctrl+S call save.
 */
#include "Features/Drawer/Preview/EditableTextPreview.h"

#include "Features/Drawer/ClipListScrollBar.h"
#include "Features/Drawer/Preview/PreviewTextStyle.h"
#include "Features/Drawer/Preview/TextHead.h"
#include "Utils/TechPrimaryButtonStyle.h"
#include "Utils/TechTheme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr int kOuterMargin = 10;

QString textOf(const ClipItem& clip)
{
    return clip.plainText.value_or(QString());
}

// Two texts of the same clip compared without reading megabytes when they share their data.
bool sameText(const ClipItem& a, const ClipItem& b)
{
    // Differing flags or presence mean different texts, and two absent texts count as equal. Sizes
    // are compared first, and shared data skips the character comparison.
    if (a.plainTextIsPrefix != b.plainTextIsPrefix
        || a.plainText.has_value() != b.plainText.has_value())
        return false;
    if (!a.plainText)
        return true;
    const QString& x = *a.plainText;
    const QString& y = *b.plainText;
    return x.size() == y.size() && (x.constData() == y.constData() || x == y);
}

} // namespace

EditableTextPreview::EditableTextPreview(const ClipItem& clip, SaveAction onSave, QWidget* parent)
    : QWidget(parent)
    , m_clip(clip)
    , m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("EditableTextPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kOuterMargin, kOuterMargin, kOuterMargin, kOuterMargin);
    layout->setSpacing(4);
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("TextClipEditor"));
    m_editor->setFont(TechTheme::systemFont(14));
    m_editor->document()->setDocumentMargin(10);
    m_editor->setTabChangesFocus(false);
    PreviewTextStyle::prepare(m_editor);
    ClipListScrollBar::attach(m_editor);
    // Paint events of the viewport are watched so that the text style and the note colour follow
    // the theme (see eventFilter).
    m_editor->viewport()->installEventFilter(this);
    layout->addWidget(m_editor, 1);

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("TextClipEditorNote"));
    m_note->setFont(TechTheme::systemFont(11, QFont::Medium));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setContentsMargins(4, 0, 4, 0);
    m_note->hide();
    layout->addWidget(m_note);

    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("SaveTextButton"));
    TechPrimaryButtonStyle::apply(m_save, QStringLiteral("checkmark"));
    m_save->setToolTip(QStringLiteral("Save (Ctrl+S)"));
    m_save->setGraphicsEffect(new QGraphicsOpacityEffect(m_save));
    m_save->hide();
    connect(m_save, &QPushButton::clicked, this, &EditableTextPreview::save);

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    // Ctrl+S fires only while focus is inside this preview.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &EditableTextPreview::save);

    load(clip);
    // Connected after the first load, which reports the dirty state itself.
    connect(m_editor, &QPlainTextEdit::textChanged, this, &EditableTextPreview::updateDirtyState);
}

void EditableTextPreview::load(const ClipItem& clip)
{
    m_clip = clip;
    m_text = textOf(clip);
    m_whole = !clip.plainTextIsPrefix;
    // The editor holds only the first m_headLength characters of m_text.
    m_headLength = TextHead::length(m_text);
    const QStringView head = QStringView(m_text).first(m_headLength);
    // The same head again (the whole text of a clip whose start was shown) keeps the cursor
    // and the scroll position where they are.
    if (m_baseline != head || m_editor->toPlainText() != m_baseline) {
        const QSignalBlocker quiet(m_editor);
        m_editor->setPlainText(head.toString());
    }
    // The baseline is read back from the editor, so isDirty compares like with like.
    m_baseline = m_editor->toPlainText();
    // A prefix-only text is read-only, and isDirty then always reports false.
    m_editor->setReadOnly(!m_whole);
    updateNote();
    updateDirtyState();
}

void EditableTextPreview::setClip(const ClipItem& clip)
{
    // A different clip always replaces the editor's content, unsaved edits included.
    if (clip.id != m_clip.id) {
        load(clip);
        return;
    }
    // Same text, so only other fields of the clip changed.
    if (sameText(clip, m_clip)) {
        m_clip = clip;
        updateDirtyState();
        return;
    }
    if (!isDirty()) {
        load(clip);
        return;
    }
    if (takeSavedText(clip))
        return;
    // Unsaved edits stay, over the text they were made on.
    m_clip = clip;
    updateDirtyState();
}

bool EditableTextPreview::takeSavedText(const ClipItem& clip)
{
    if (clip.plainTextIsPrefix || !m_whole)
        return false;
    const QString stored = textOf(clip);
    const QString head = m_editor->toPlainText();
    const QStringView rest = QStringView(m_text).sliced(m_headLength);
    // The stored text is adopted when it equals the editor's text followed by the unchanged rest.
    // For example, with m_text "abcdef", a head of 3 and the editor holding "abXc", the rest is
    // "def". A stored "abXcdef" (7 = 4 + 3) matches, so the head length becomes 4 and the state is
    // clean again.
    if (stored.size() != head.size() + rest.size() || QStringView(stored).first(head.size()) != head
        || QStringView(stored).sliced(head.size()) != rest)
        return false;
    m_clip = clip;
    m_text = stored;
    m_headLength = head.size();
    m_baseline = head;
    updateNote();
    updateDirtyState();
    return true;
}

QString EditableTextPreview::draft() const
{
    // toPlainText turns the line separator of Shift+Return into "\n", so the stored text holds
    // ordinary line breaks.
    QString whole = m_editor->toPlainText();
    whole.append(QStringView(m_text).sliced(m_headLength));
    return whole;
}

bool EditableTextPreview::isDirty() const
{
    return m_whole && m_editor->toPlainText() != m_baseline;
}

void EditableTextPreview::save()
{
    // Nothing is saved when unchanged, read-only or without a save action.
    if (!isDirty() || !m_onSave)
        return;
    // The rest of a long text is handed on as it is, not copied behind the head here.
    m_onSave(m_clip, TextDraft(m_editor->toPlainText(), m_text, m_headLength));
}

void EditableTextPreview::updateNote()
{
    QString note;
    if (!m_whole)
        note = QStringLiteral("Showing the start of this text; it can be edited once all of it "
                              "has been read.");
    else if (m_headLength < m_text.size())
        note = TextHead::note(m_headLength, m_text.size())
            + QStringLiteral(" Save keeps the rest as it is.");
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
}

void EditableTextPreview::updateDirtyState()
{
    const bool dirty = isDirty();
    // Acts only on a change, so each keystroke does not restart the fade.
    if (dirty == m_shownDirty)
        return;
    m_shownDirty = dirty;
    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_save->graphicsEffect());
    if (dirty) {
        placeSaveButton();
        m_save->show();
        m_save->raise();
        // The animation is parented to the button and deleted when it stops.
        auto* fade = new QPropertyAnimation(effect, "opacity", m_save);
        fade->setDuration(TechTheme::springDurationMs);
        fade->setEasingCurve(TechTheme::springEasing());
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        m_save->hide();
        effect->setOpacity(1.0);
    }
    // Repaints the frame, whose colour follows m_shownDirty.
    update();
}

void EditableTextPreview::placeSaveButton()
{
    m_save->adjustSize();
    const QRect area = m_editor->geometry();
    // Inset 10 px from the editor's bottom-right corner; the +1 is there because QRect's right()
    // and bottom() are inclusive.
    m_save->move(
        area.right() + 1 - 10 - m_save->width(), area.bottom() + 1 - 10 - m_save->height());
}

void EditableTextPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSaveButton();
}

bool EditableTextPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor->viewport() && event->type() == QEvent::Paint) {
        PreviewTextStyle::sync(m_editor);
        const QColor muted = TechTheme::activePalette().muted;
        // The palette is set only when the colour differs, so each repaint does not set it again.
        if (m_note->palette().color(QPalette::WindowText) != muted) {
            QPalette palette = m_note->palette();
            palette.setColor(QPalette::WindowText, muted);
            m_note->setPalette(palette);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EditableTextPreview::paintEvent(QPaintEvent*)
{
    const ThemePalette p = TechTheme::activePalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The rectangle is inset by half a pixel so the 1 px border lands on pixel centres. The border
    // is drawn in the success colour while there are unsaved edits.
    shape.addRoundedRect(QRectF(m_editor->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, ThemePalette::withOpacity(p.surface, p.surfaceOpacity));
    painter.setPen(m_shownDirty ? QPen(ThemePalette::withOpacity(p.success, 0.75), 1)
                                : QPen(ThemePalette::withOpacity(p.line, 0.7), 1));
    painter.drawPath(shape);
}
