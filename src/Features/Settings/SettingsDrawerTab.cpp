/*
 * Builds the drawer settings card and mirrors SettingsStore both ways. The pickers' activated, the
 * sliders' valueChosen and the preview switch's toggled call store setters. The store's changed
 * signal calls refresh, which writes every stored value back into the widgets without emitting
 * their signals. The preview height block is shown only while the preview is on. The shortcut
 * section is built from the store, the conflict service and the two callbacks, and it is placed
 * last in the card.
 */
#include "Features/Settings/SettingsDrawerTab.h"

#include "Features/Settings/SettingsBadge.h"
#include "Features/Settings/SettingsLabelBlock.h"
#include "Features/Settings/SettingsRowFrame.h"
#include "Features/Settings/SettingsSlider.h"
#include "Features/Settings/SettingsSwitch.h"
#include "Features/Settings/SettingsView.h"
#include "Settings/SettingsStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace {

// "left" becomes "Left"; an empty string comes back as it is.
QString capitalised(const QString& raw)
{
    return raw.isEmpty() ? raw : raw.left(1).toUpper() + raw.mid(1);
}

QComboBox* picker(const QString& name)
{
    auto* box = new QComboBox;
    // A fixed width keeps both pickers the same size whatever their item text.
    box->setFixedWidth(150);
    box->setAccessibleName(name);
    return box;
}

// A label block with the value badge at the far end, over a full-width slider.
QWidget* sliderBlock(
    const QString& title, const QString& subtitle, SettingsBadge* badge, SettingsSlider* slider)
{
    auto* block = new QWidget;
    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(SettingsView::labelBlock(title, subtitle), 1);
    top->addWidget(badge, 0, Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addLayout(top);
    layout->addWidget(slider);
    // The slider takes the block's title as its accessible name.
    slider->setAccessibleName(title);
    return block;
}

} // namespace

SettingsDrawerTab::SettingsDrawerTab(SettingsStore& settings,
    ShortcutConflictService& conflictService, SettingsShortcutSection::SaveShortcut saveShortcut,
    std::function<void(bool)> suspendHotkeys, QWidget* parent)
    : TechCard(false, 10, parent)
    , m_settings(settings)
    , m_edge(picker(QStringLiteral("Drawer edge")))
    , m_widthBadge(SettingsView::statusBadge(QString()))
    , m_width(new SettingsSlider(320, 520, 20))
    , m_animation(picker(QStringLiteral("Animation")))
    , m_preview(new SettingsSwitch(QStringLiteral("Preview pane")))
    , m_heightBlock(nullptr)
    , m_heightBadge(SettingsView::statusBadge(QString()))
    , m_height(new SettingsSlider(140, 360, 20))
    , m_shortcut(new SettingsShortcutSection(
          settings, conflictService, std::move(saveShortcut), std::move(suspendHotkeys)))
{
    setObjectName(QStringLiteral("DrawerTab"));
    // The display text is the capitalised raw value, while the item data keeps the raw value that
    // refresh and the activated handlers match against.
    for (DrawerEdge edge : { DrawerEdge::left, DrawerEdge::right }) {
        m_edge->addItem(capitalised(rawValue(edge)), rawValue(edge));
    }
    // Items appear in the order fast, normal, slow.
    for (DrawerAnimationSpeed speed :
        { DrawerAnimationSpeed::fast, DrawerAnimationSpeed::normal, DrawerAnimationSpeed::slow }) {
        m_animation->addItem(capitalised(rawValue(speed)), rawValue(speed));
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    layout->addWidget(SettingsView::settingsRow(QStringLiteral("Drawer edge"),
        QStringLiteral("Pick the side where the memory drawer enters."), m_edge));
    layout->addWidget(sliderBlock(
        QStringLiteral("Width"), QStringLiteral("Current drawer width"), m_widthBadge, m_width));
    layout->addWidget(SettingsView::settingsRow(
        QStringLiteral("Animation"), QStringLiteral("Tune the slide-in speed."), m_animation));

    auto* previewSection = new QWidget;
    auto* previewLayout = new QVBoxLayout(previewSection);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(10);
    previewLayout->addWidget(SettingsView::settingsRow(QStringLiteral("Preview pane"),
        QStringLiteral("Turn off to show more history rows."), m_preview));
    // m_heightBlock stays null until this assignment, and refresh dereferences it, so refresh may
    // only run after this line.
    m_heightBlock = sliderBlock(QStringLiteral("Preview height"),
        QStringLiteral("Controls vertical space used by preview"), m_heightBadge, m_height);
    previewLayout->addWidget(m_heightBlock);
    layout->addWidget(previewSection);
    layout->addWidget(m_shortcut);

    // activated fires only on a user choice; data that parses to no edge is ignored.
    connect(m_edge, &QComboBox::activated, this, [this](int index) {
        if (const auto edge = drawerEdgeFromRawValue(m_edge->itemData(index).toString())) {
            m_settings.setDrawerEdge(*edge);
        }
    });
    connect(m_animation, &QComboBox::activated, this, [this](int index) {
        if (const auto speed
            = drawerAnimationSpeedFromRawValue(m_animation->itemData(index).toString())) {
            m_settings.setDrawerAnimationSpeed(*speed);
        }
    });
    // Slider values reach the store only through valueChosen; refresh writes back with showValue,
    // and it does so only while the slider is not held down.
    connect(m_width, &SettingsSlider::valueChosen, &m_settings, &SettingsStore::setDrawerWidth);
    connect(m_height, &SettingsSlider::valueChosen, &m_settings, &SettingsStore::setPreviewHeight);
    connect(m_preview, &QAbstractButton::toggled, &m_settings, &SettingsStore::setPreviewEnabled);
    // Any store change, from here or elsewhere, resyncs the whole tab.
    connect(&m_settings, &SettingsStore::changed, this, &SettingsDrawerTab::refresh);
    // Runs after the height block exists, and with the blockers in place it writes nothing back to
    // the store.
    refresh();
}

QString SettingsDrawerTab::pixelBadgeText(double value)
{
    // NaN or infinity shows a dash instead of a number.
    if (!std::isfinite(value)) {
        return QStringLiteral("\u2014 PX");
    }
    // Example: 420.9 truncates to 420 and shows "420 PX"; -0.4 truncates to -0.0, which compares
    // equal to 0 and is replaced by 0.0, so it does not print as "-0 PX".
    const double whole = std::trunc(value);
    return QString::number(whole == 0 ? 0.0 : whole, 'f', 0) + QStringLiteral(" PX");
}

void SettingsDrawerTab::refresh()
{
    // findData gives -1 for a raw value with no item, which clears the selection; the blocker
    // keeps the index change from emitting signals.
    const auto show = [](QComboBox* box, const QString& raw) {
        const int index = box->findData(raw);
        if (box->currentIndex() != index) {
            const QSignalBlocker blocker(box);
            box->setCurrentIndex(index);
        }
    };
    show(m_edge, rawValue(m_settings.drawerEdge()));
    show(m_animation, rawValue(m_settings.drawerAnimationSpeed()));
    // The badges always show the stored value, even while a slider is held down.
    m_widthBadge->setText(pixelBadgeText(m_settings.drawerWidth()));
    m_heightBadge->setText(pixelBadgeText(m_settings.previewHeight()));
    // Only moves the user makes store a value; showing a stored one writes nothing back.
    if (!m_width->isSliderDown()) {
        // While the handle is held down, the slider stays where the user has it instead of
        // snapping to the stored value.
        m_width->showValue(m_settings.drawerWidth());
    }
    if (!m_height->isSliderDown()) {
        m_height->showValue(m_settings.previewHeight());
    }
    // toggled is wired to setPreviewEnabled, so the blocker keeps the shown value from being
    // stored again.
    if (m_preview->isChecked() != m_settings.previewEnabled()) {
        const QSignalBlocker blocker(m_preview);
        m_preview->setChecked(m_settings.previewEnabled());
    }
    // The height controls are hidden rather than disabled while the preview is off; refresh leaves
    // the stored height as it is.
    m_heightBlock->setVisible(m_settings.previewEnabled());
}
