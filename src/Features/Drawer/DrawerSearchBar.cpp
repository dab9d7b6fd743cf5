/*
 * Lays out the drawer's search row: a magnifier, a frameless line edit taking the spare width, and
 * at the end either the clear button or the Ctrl+F hint. updateTrailing swaps those two after
 * every typed edit and every setText, so one of them shows at a time. Typed edits go out as
 * textEdited; text set from outside is not announced, since QLineEdit emits textEdited only for
 * user edits. The clear button does not empty the field itself; it only emits clearRequested.
 */
#include "Features/Drawer/DrawerSearchBar.h"

#include "Features/Drawer/DrawerSymbolButton.h"
#include "Utils/TechTheme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace {

// A small text painted in a palette role at every paint (the "Ctrl+F" hint).
class HintLabel : public QWidget
{
public:
    explicit HintLabel(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("SearchHint"));
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return QSize(metrics.horizontalAdvance(text()) + 2, metrics.height());
    }
    static QString text() { return QStringLiteral("Ctrl+F"); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        // The colour is looked up at each paint, so a theme change shows at the next repaint.
        painter.setPen(TechTheme::activePalette().muted);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The magnifier in front of the field.
class SymbolLabel : public QWidget
{
public:
    explicit SymbolLabel(QWidget* parent)
        : QWidget(parent)
    {
        // Room for the 16-pixel symbol drawn in paintEvent.
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        TechTheme::paintSymbol(painter, QStringLiteral("magnifyingglass"), QRectF(rect()), 16,
            TechTheme::activePalette().muted);
    }
};

} // namespace

DrawerSearchBar::DrawerSearchBar(std::function<AppVisualTheme()> settingsTheme, QWidget* parent)
    : QWidget(parent)
    , m_settingsTheme(std::move(settingsTheme))
    , m_field(new QLineEdit(this))
    , m_clear(new DrawerSymbolButton(
          QStringLiteral("xmark.circle.fill"), 15, [] { return TechTheme::activePalette().muted; },
          this))
    , m_hint(new HintLabel(this))
{
    setObjectName(QStringLiteral("DrawerSearchBar"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    layout->addWidget(new SymbolLabel(this));

    m_field->setObjectName(QStringLiteral("SearchField"));
    m_field->setPlaceholderText(QStringLiteral("Search clips"));
    m_field->setFrame(false);
    m_field->setFont(TechTheme::systemFont(15));
    // Only the fill is taken away; text, caret and selection follow the application's themed
    // palette through every theme change.
    QPalette transparentBase;
    transparentBase.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(transparentBase);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    layout->addWidget(m_field, 1);

    m_clear->setObjectName(QStringLiteral("SearchClearButton"));
    layout->addWidget(m_clear);
    m_hint->setFont(TechTheme::monospacedFont(13, QFont::Medium));
    layout->addWidget(m_hint);

    // Only user edits arrive here; the trailing items switch before the signal goes out, so
    // listeners see the bar already matching the text.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        updateTrailing();
        Q_EMIT textEdited(text);
    });
    connect(m_clear, &QAbstractButton::clicked, this, &DrawerSearchBar::clearRequested);
    // The field starts empty: hint shown, clear button hidden.
    updateTrailing();
    // Fixed height: the bar keeps its size hint while the drawer grows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void DrawerSearchBar::setText(const QString& text)
{
    // QLineEdit::setText moves the cursor to the end and drops the selection; the check spares
    // them when the text that comes back is the one already shown.
    if (m_field->text() != text) {
        m_field->setText(text);
    }
    updateTrailing();
}

void DrawerSearchBar::updateTrailing()
{
    const bool empty = m_field->text().isEmpty();
    m_clear->setVisible(!empty);
    m_hint->setVisible(empty);
}

void DrawerSearchBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const ThemePalette active = TechTheme::activePalette();
    // The theme is asked for at each paint; the fill takes the settings theme, the line the active
    // one.
    const ThemePalette settings = TechTheme::palette(m_settingsTheme());
    // Inset half a pixel so the 1-pixel line falls on pixel centres; the bottom gives up two
    // pixels more.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -2.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    TechTheme::paintRaisedSurface(painter, shape, settings.background, active.line);
}
