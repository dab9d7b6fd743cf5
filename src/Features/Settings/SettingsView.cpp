#include "Features/Settings/SettingsView.h"

#include "Features/Settings/SettingsBadge.h"
#include "Features/Settings/SettingsClipboardTab.h"
#include "Features/Settings/SettingsDrawerTab.h"
#include "Features/Settings/SettingsGeneralTab.h"
#include "Features/Settings/SettingsHeader.h"
#include "Features/Settings/SettingsLabelBlock.h"
#include "Features/Settings/SettingsPluginsTab.h"
#include "Features/Settings/SettingsRowFrame.h"
#include "Features/Settings/SettingsStepper.h"
#include "Features/Settings/SettingsTabSwitcher.h"
#include "Features/Settings/SettingsWheelGuard.h"
#include "Settings/SettingsStore.h"
#include "Utils/TechBackground.h"
#include "Utils/TechCardShadow.h"
#include "Utils/TechTheme.h"

#include <QAbstractSlider>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

SettingsView::SettingsView(Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_settings(inputs.settings)
    , m_header(new SettingsHeader(this))
    , m_tabSwitcher(new SettingsTabSwitcher(this))
    , m_scrollArea(new QScrollArea(this))
    , m_general(nullptr)
    , m_drawer(nullptr)
    , m_clipboard(nullptr)
    , m_plugins(nullptr)
    , m_pages(nullptr)
{
    setObjectName(QStringLiteral("SettingsView"));
    setFixedSize(fixedWidth, fixedHeight);

    auto* pages = new QWidget;
    m_pages = pages;
    pages->setObjectName(QStringLiteral("SettingsPages"));
    auto* pagesLayout = new QVBoxLayout(pages);
    pagesLayout->setContentsMargins(pageMargins());
    pagesLayout->setSpacing(0);
    m_general = new SettingsGeneralTab(m_settings, pages);
    m_drawer = new SettingsDrawerTab(m_settings, inputs.conflictService,
        std::move(inputs.saveShortcut), std::move(inputs.suspendHotkeys), inputs.keyboard, pages);
    m_clipboard = new SettingsClipboardTab(m_settings, inputs.aiConnectionValidator, pages);
    m_plugins = new SettingsPluginsTab(
        m_settings, inputs.pluginInstallStore, std::move(inputs.openVocabulary), pages);
    for (SettingsTab tab : allSettingsTabs) {
        pagesLayout->addWidget(tabWidget(tab));
    }
    pagesLayout->addStretch(1);
    // The page scrolls under the pointer; a value control takes the wheel only once focused.
    for (QWidget* control : pages->findChildren<QWidget*>()) {
        if (qobject_cast<QComboBox*>(control) || qobject_cast<QAbstractSlider*>(control)
            || qobject_cast<SettingsStepper*>(control)) {
            SettingsWheelGuard::install(control);
        }
    }

    m_scrollArea->setObjectName(QStringLiteral("SettingsScrollArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // Tab goes from the tab buttons straight to the first control of the page.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setWidget(pages);
    // The pages draw their own card; the scroll area lets the window background show around it.
    m_scrollArea->setAutoFillBackground(false);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    pages->setAutoFillBackground(false);

    // The page reaches past the header's edges by the room its card's shadow takes, so the
    // card lines up with the header and the tab bar while its shadow is not cut off.
    const QMargins room = pageMargins();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(
        margin - room.left(), margin, margin - room.right(), margin - room.bottom());
    layout->setSpacing(18);
    auto* top = new QVBoxLayout;
    top->setContentsMargins(room.left(), 0, room.right(), 0);
    top->setSpacing(18);
    top->addWidget(m_header);
    top->addWidget(m_tabSwitcher);
    layout->addLayout(top);
    layout->addWidget(m_scrollArea, 1);

    // A new page comes up from a little below its place on the same spring as the highlight.
    m_pageMotion.setDuration(TechTheme::springDurationMs);
    m_pageMotion.setEasingCurve(TechTheme::springEasing());
    m_pageMotion.setStartValue(qreal(0));
    m_pageMotion.setEndValue(qreal(1));
    connect(&m_pageMotion, &QVariantAnimation::valueChanged, this, [this] {
        m_pages->layout()->setContentsMargins(pageMargins() + QMargins(0, pageOffset(), 0, 0));
    });
    connect(&m_pageMotion, &QVariantAnimation::finished, this,
        [this] { m_pages->layout()->setContentsMargins(pageMargins()); });
    connect(m_tabSwitcher, &SettingsTabSwitcher::tabChosen, this, &SettingsView::selectTab);
    selectTab(SettingsTab::general);

    auto showShortcut
        = [this] { m_header->setShortcutText(m_settings.toggleDrawerShortcut().displayString()); };
    connect(&m_settings, &SettingsStore::toggleDrawerShortcutChanged, this, showShortcut);
    showShortcut();
    // Every part of the window looks the palette up when it paints; the application palette
    // (line edits, pickers, scroll bars) follows the theme here and all windows repaint.
    connect(&m_settings, &SettingsStore::visualThemeChanged, this, [this] {
        TechTheme::applyToApplication();
        update();
    });
}

QMargins SettingsView::pageMargins()
{
    // The card's shadow on both sides and below; nothing above, where it barely reaches.
    const QMargins reach = TechCardShadow::reach(false);
    return QMargins(reach.left(), 0, reach.right(), reach.bottom());
}

QWidget* SettingsView::tabWidget(SettingsTab tab) const
{
    switch (tab) {
    case SettingsTab::general:
        return m_general;
    case SettingsTab::drawer:
        return m_drawer;
    case SettingsTab::clipboard:
        return m_clipboard;
    case SettingsTab::plugins:
        return m_plugins;
    }
    return nullptr;
}

int SettingsView::pageOffset() const
{
    constexpr qreal rise = 18;
    if (m_pageMotion.state() != QAbstractAnimation::Running) {
        return 0;
    }
    return std::max(
        0, static_cast<int>(std::lround(rise * (1 - m_pageMotion.currentValue().toReal()))));
}

void SettingsView::selectTab(SettingsTab tab)
{
    const bool changed = tab != m_selectedTab;
    m_selectedTab = tab;
    if (changed && isVisible()) {
        m_pageMotion.stop();
        m_pageMotion.start();
    }
    for (SettingsTab each : allSettingsTabs) {
        tabWidget(each)->setVisible(each == tab);
    }
    m_tabSwitcher->setSelected(tab);
    m_scrollArea->verticalScrollBar()->setValue(0);
}

SettingsLabelBlock* SettingsView::labelBlock(const QString& title, const QString& subtitle)
{
    return new SettingsLabelBlock(title, subtitle);
}

SettingsRowFrame* SettingsView::settingsRow(
    const QString& title, const QString& subtitle, QWidget* trailing)
{
    auto* row = new SettingsRowFrame(SettingsRowFrame::rowLook());
    row->setAccessibleName(title);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(16);
    layout->addWidget(labelBlock(title, subtitle), 1);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

SettingsText* SettingsView::statusText(const QString& message, SettingsText::Role role)
{
    auto* text = new SettingsText(message, TechTheme::systemFont(11, QFont::Medium), role);
    text->setWordWrap(true);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    return text;
}

SettingsBadge* SettingsView::statusBadge(const QString& text)
{
    return new SettingsBadge(text);
}

void SettingsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppVisualTheme theme = m_settings.visualTheme();
    painter.fillRect(rect(), TechTheme::palette(theme).background);
    TechBackground::paint(painter, QRectF(rect()), theme);
}
