#include "Features/Drawer/Preview/EditableTextPreview.h"

#include "Features/Drawer/ClipListScrollBar.h"
#include "Features/Drawer/Preview/PreviewTextStyle.h"
#include "Utils/TechPrimaryButtonStyle.h"
#include "Utils/TechTheme.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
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

} // namespace

EditableTextPreview::EditableTextPreview(const ClipItem& clip, SaveAction onSave, QWidget* parent)
    : QWidget(parent)
    , m_clip(clip)
    , m_onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("EditableTextPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kOuterMargin, kOuterMargin, kOuterMargin, kOuterMargin);
    m_editor = new QPlainTextEdit(this);
    m_editor->setObjectName(QStringLiteral("TextClipEditor"));
    m_editor->setFont(TechTheme::systemFont(14));
    m_editor->document()->setDocumentMargin(10);
    m_editor->setTabChangesFocus(false);
    PreviewTextStyle::prepare(m_editor);
    ClipListScrollBar::attach(m_editor);
    m_editor->setPlainText(textOf(clip));
    m_editor->viewport()->installEventFilter(this);
    layout->addWidget(m_editor);

    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setObjectName(QStringLiteral("SaveTextButton"));
    TechPrimaryButtonStyle::apply(m_save, QStringLiteral("checkmark"));
    m_save->setToolTip(QStringLiteral("Save (Ctrl+S)"));
    m_save->setGraphicsEffect(new QGraphicsOpacityEffect(m_save));
    m_save->hide();
    connect(m_save, &QPushButton::clicked, this, &EditableTextPreview::save);

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &EditableTextPreview::save);

    connect(m_editor, &QPlainTextEdit::textChanged, this, &EditableTextPreview::updateDirtyState);
}

void EditableTextPreview::setClip(const ClipItem& clip)
{
    const bool sameClip = clip.id == m_clip.id;
    const QString before = textOf(m_clip);
    m_clip = clip;
    if (!sameClip || (textOf(clip) != before && draft() == before))
        m_editor->setPlainText(textOf(clip));
    updateDirtyState();
}

QString EditableTextPreview::draft() const
{
    // toPlainText turns the line separator of Shift+Return into "\n", so the stored text holds
    // ordinary line breaks.
    return m_editor->toPlainText();
}

bool EditableTextPreview::isDirty() const
{
    return draft() != textOf(m_clip);
}

void EditableTextPreview::save()
{
    if (!isDirty() || !m_onSave)
        return;
    m_onSave(m_clip, draft());
}

void EditableTextPreview::updateDirtyState()
{
    const bool dirty = isDirty();
    if (dirty == m_shownDirty)
        return;
    m_shownDirty = dirty;
    auto* effect = static_cast<QGraphicsOpacityEffect*>(m_save->graphicsEffect());
    if (dirty) {
        placeSaveButton();
        m_save->show();
        m_save->raise();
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
    update();
}

void EditableTextPreview::placeSaveButton()
{
    m_save->adjustSize();
    m_save->move(width() - kOuterMargin - 10 - m_save->width(),
        height() - kOuterMargin - 10 - m_save->height());
}

void EditableTextPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeSaveButton();
}

bool EditableTextPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor->viewport() && event->type() == QEvent::Paint)
        PreviewTextStyle::sync(m_editor);
    return QWidget::eventFilter(watched, event);
}

void EditableTextPreview::paintEvent(QPaintEvent*)
{
    const ThemePalette p = TechTheme::activePalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(m_editor->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, ThemePalette::withOpacity(p.surface, p.surfaceOpacity));
    painter.setPen(m_shownDirty ? QPen(ThemePalette::withOpacity(p.success, 0.75), 1)
                                : QPen(ThemePalette::withOpacity(p.line, 0.7), 1));
    painter.drawPath(shape);
}
